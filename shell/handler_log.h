#pragma once
// The "Enter" and "Leave" records of the main window's command handlers: a HandlerLog made at
// the top of a handler writes "Enter <name>" at DEBUG level, and "Leave <name>" when the handler
// returns, by any path. Both halves of a handler use it: the window's own (tembrovale_dlg_*.cpp)
// and the window-free commands (scene_commands.h), which record under the window's names.
//
// The name is the handler's qualified name, ASCII, and must outlive the object (a literal).
// Any thread.
class HandlerLog {
public:
    explicit HandlerLog(const char* name);
    ~HandlerLog();
    HandlerLog(const HandlerLog&) = delete;
    HandlerLog& operator=(const HandlerLog&) = delete;

private:
    const char* name_;
};
