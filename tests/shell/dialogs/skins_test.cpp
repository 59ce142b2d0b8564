// Every skin file beside the executable builds, and provides the controls its window looks up.
#include <QDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/duilib/duilib.h"

using namespace DuiLib;

namespace {

// Builds every *.xml file in the resource folder into a fresh paint manager and requires a root
// for each. For files listed in Needs, each named control must be found, and an optional check
// then looks further at control types, option groups, the root's class and name or an attribute;
// it returns empty text on success or a message naming what is wrong. Files missing from the table
// only need to build, and a table entry with no matching file is never checked.
struct SkinNeeds {
    std::vector<const wchar_t*> controls;
    // Further conditions on the built tree; empty text means they hold.
    std::function<std::string(CPaintManagerUI& pm, CControlUI* root)> check;
};

// Empty text only when the control is an option carrying the given group; a missing control or
// another type fails as well.
std::string GroupIs(CPaintManagerUI& pm, const wchar_t* option, const wchar_t* group)
{
    auto* control = dynamic_cast<COptionUI*>(pm.FindControl(option));
    return control != nullptr && control->GetGroup() == group ? "" : "an option not in its group";
}

const std::map<std::wstring, SkinNeeds>& Needs()
{
    // Built once on first use and kept for the rest of the run.
    static const std::map<std::wstring, SkinNeeds> needs = {
        {L"messagebox.xml", {{L"title_label", L"msg_label", L"ok_btn", L"cancel_btn"}, {}}},
        {L"login_dialog.xml",
         {{L"live_code_btn", L"live_code_edit", L"switch_btn", L"loginbtn", L"cancelbtn", L"version_label",
           L"user_name_edit"},
          [](CPaintManagerUI& pm, CControlUI*) {
              // Goes beyond presence: a control found with another class fails the check.
              return dynamic_cast<COptionUI*>(pm.FindControl(L"live_code_btn")) != nullptr &&
                             dynamic_cast<CEditUI*>(pm.FindControl(L"live_code_edit")) != nullptr
                         ? ""
                         : "live_code_btn must be an option and live_code_edit an edit";
          }}},
        {L"environment_dialog.xml",
         {{L"release_btn", L"debug_btn", L"release_debug_btn", L"inputIpButton", L"ipEdit"},
          [](CPaintManagerUI& pm, CControlUI*) {
              return dynamic_cast<CEditUI*>(pm.FindControl(L"ipEdit")) != nullptr ? "" : "ipEdit must be an edit";
          }}},
        {L"confirm_quit_dialog.xml",
         {{L"finish_live_btn", L"leave_live_btn", L"okbtn", L"cancelbtn"},
          [](CPaintManagerUI& pm, CControlUI*) {
              return dynamic_cast<COptionUI*>(pm.FindControl(L"finish_live_btn")) != nullptr &&
                             dynamic_cast<COptionUI*>(pm.FindControl(L"leave_live_btn")) != nullptr
                         ? ""
                         : "finish_live_btn and leave_live_btn must be options";
          }}},
        {L"pushflow_info_dialog.xml",
         {{L"rtmp_pushflow_edit", L"rtmp_play_edit", L"hls_play_edit", L"rtmp_push_option", L"rtmp_play_option",
           L"hls_play_option", L"liveStatusOption", L"cancelbtn"},
          [](CPaintManagerUI& pm, CControlUI*) {
              // Returns at the first failing control, with one message per group of controls.
              for (const wchar_t* name : {L"rtmp_pushflow_edit", L"rtmp_play_edit", L"hls_play_edit"})
                  if (dynamic_cast<CEditUI*>(pm.FindControl(name)) == nullptr)
                      return "the three addresses must be edits";
              for (const wchar_t* name :
                   {L"rtmp_push_option", L"rtmp_play_option", L"hls_play_option", L"liveStatusOption"})
                  if (dynamic_cast<COptionUI*>(pm.FindControl(name)) == nullptr)
                      return "the copy and status controls must be options";
              return "";
          }}},
        {L"add_scene_dialog.xml",
         {{L"scene_edit", L"kejian_option_16_9", L"kejian_option_4_3", L"default_option", L"template_option",
           L"template_layout", L"template_combo", L"okbtn", L"cancelbtn"},
          [](CPaintManagerUI& pm, CControlUI*) { return GroupIs(pm, L"template_option", L"template"); }}},
        {L"save_template.xml", {{L"template_edit", L"okbtn", L"cancelbtn"}, {}}},
        {L"manage_template.xml", {{L"template_list", L"cancelbtn"}, {}}},
        {L"template_item.xml",
         {{L"template_item", L"tab_template", L"template_name_label", L"template_time_label", L"template_name_edit",
           L"rename_btn", L"delete_btn", L"rename_okbtn", L"rename_cancelbtn"},
          [](CPaintManagerUI&, CControlUI* root) {
              // The root itself, not a child, must be this list container element, checked by
              // class text and by name.
              return std::wstring(root->GetClass()) == L"ListContainerElementUI" && root->GetName() == L"template_item"
                         ? ""
                         : "the root must be the list container element template_item";
          }}},
        {L"delete_tip.xml", {{L"ok_btn", L"cancel_btn"}, {}}},
        {L"save_as_button.xml", {{L"save_as_btn"}, {}}},
        {L"save_as_selects.xml",
         {{L"save_as_btn", L"manage_btn"},
          [](CPaintManagerUI& pm, CControlUI*) {
              // Each button must name template_selects as its virtual window.
              for (const wchar_t* name : {L"save_as_btn", L"manage_btn"})
                  if (pm.FindControl(name)->GetVirtualWnd() != L"template_selects")
                      return "the buttons must carry the virtual window template_selects";
              return "";
          }}},
        {L"remote_user_dialog.xml", {{L"remote_user_list", L"okbtn", L"cancelbtn"}, {}}},
        {L"remote_user_item.xml", {{L"user_name", L"user_option"}, {}}},
        {L"video_dialog.xml",
         {{L"local_layout", L"net_layout", L"local_option", L"net_option", L"mute_option", L"local_edit", L"net_edit",
           L"localLabel", L"open_local_file", L"ok_btn", L"cancelbtn"},
          {}}},
        {L"text_dialog.xml",
         {{L"text_content_edit", L"font_color_button", L"closebtn", L"ok_btn", L"font_family_combo", L"font_size_combo",
           L"bold_option", L"italic_option", L"underline_option"},
          {}}},
        {L"controler_panel.xml",
         {{L"source_layout",    L"monitorButton", L"windowButton",          L"cameraButton",  L"imageButton",
           L"videoButton",      L"textButton",    L"rebroadcastOption",     L"stat_live_btn", L"update_scene_btn",
           L"preview_btn",      L"bkcolorButton", L"publish_stream_btn",    L"720P",          L"1080P",
           L"cycleImageButton", L"qiehuanButton", L"backgroundImageButton", L"refresh_btn",   L"cut_point",
           L"qrcode_btn"},
          [](CPaintManagerUI& pm, CControlUI*) {
              for (const wchar_t* name : {L"rebroadcastOption", L"cut_point"})
                  if (dynamic_cast<COptionUI*>(pm.FindControl(name)) == nullptr)
                      return "rebroadcastOption and cut_point must be options";
              return "";
          }}},
        {L"qrcode_preview.xml",
         {{L"qrcode_image", L"qrcode_tip", L"qrcode_missing", L"closebtn"},
          [](CPaintManagerUI& pm, CControlUI*) {
              // Compared as text with the bitmap's file name.
              return pm.FindControl(L"qrcode_image")->GetBkImage() == L"qr_preview.bmp"
                         ? ""
                         : "qrcode_image must show qr_preview.bmp";
          }}},
    };
    return needs;
}

TEST(Skins, EverySkinBuildsWithTheControlsItsWindowLooksUp)
{
    CPaintManagerUI::SetResourcePath(L"");
    // The folder the resource path resolves to after the reset.
    const QDir folder(QString::fromStdWString(CPaintManagerUI::GetResourcePath()));
    // Only files, sorted by name, so failures come in a stable order.
    const QStringList files = folder.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    // Guards against a wrong or empty folder, where the loop below would pass with nothing
    // checked.
    ASSERT_TRUE(files.contains(QStringLiteral("messagebox.xml"))) << folder.path().toStdString();
    ASSERT_TRUE(files.contains(QStringLiteral("login_dialog.xml")));
    ASSERT_TRUE(files.contains(QStringLiteral("environment_dialog.xml")));

    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        // A new paint manager per file keeps control names from one skin out of the next.
        CPaintManagerUI pm;
        CDialogBuilder builder;
        CControlUI* root = builder.Create(file.toStdWString(), L"", nullptr, &pm);
        ASSERT_NE(root, nullptr);
        // Attaching the built tree lets FindControl look names up in it.
        pm.AttachDialog(root);
        const auto need = Needs().find(file.toStdWString());
        // Unlisted files pass once they build.
        if (need == Needs().end())
            continue;
        // Each missing name is reported on its own without stopping the loop.
        for (const wchar_t* name : need->second.controls)
            EXPECT_NE(pm.FindControl(name), nullptr) << QString::fromWCharArray(name).toStdString();
        // An empty check means there is nothing more to test for this skin.
        if (need->second.check) {
            EXPECT_EQ(need->second.check(pm, root), "");
        }
    }
}

} // namespace
