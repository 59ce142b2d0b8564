#pragma once
// The skinned-UI library: windows whose controls are described by XML skin files.
#include "platform/duilib/ui_builder.h"
#include "platform/duilib/ui_button.h"
#include "platform/duilib/ui_container.h"
#include "platform/duilib/ui_control.h"
#include "platform/duilib/ui_defs.h"
#include "platform/duilib/ui_edit.h"
#include "platform/duilib/ui_list.h"
#include "platform/duilib/ui_manager.h"
#include "platform/duilib/ui_notify_pump.h"
#include "platform/duilib/ui_render.h"
#include "platform/duilib/ui_scrollbar.h"
#include "platform/duilib/ui_window.h"
