/*
 * Writes the DEBUG "Enter" and "Leave" records for a named handler.
 */
#include "shell/handler_log.h"

#include "core/log.h"

HandlerLog::HandlerLog(const char* name) : name_(name) { WRITE_LOG(LOG_DEBUG, "Enter %s", name_); }

HandlerLog::~HandlerLog() { WRITE_LOG(LOG_DEBUG, "Leave %s", name_); }
