// One version of the application for the suites that install versions and see which one runs:
// the application's own start-up (recovery of a cut-short update, the hand-over to the installed
// program, the update check), ended at the login as a cancelled login ends it. A suite makes a
// version by appending "\n<name>" to a copy of this program; the copy that reaches the login
// appends "<name>\n" to the file named by TV_PROBE_RAN. Every message box is answered and
// reported on stderr as: probe: message box "<text>". With TV_PROBE_HOLD_PROMPTS set, each is
// reported as it opens and stays open, as before a director who does not click, until standard
// input ends. Exit code 0.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "shell/tembrovale_app.h"
#include "tests/shell/shell_fixtures.h"

namespace {

// The text after the last newline of the running program's own file.
std::string VersionName()
{
    std::ifstream self("/proc/self/exe", std::ios::binary);
    self.seekg(0, std::ios::end);
    const std::streamoff size = self.tellg();
    const std::streamoff tail = size < 256 ? size : 256;
    std::string end(static_cast<std::size_t>(tail), '\0');
    self.seekg(size - tail);
    self.read(end.data(), tail);
    const std::size_t newline = end.rfind('\n');
    return newline == std::string::npos ? std::string() : end.substr(newline + 1);
}

void Report(const std::wstring& text)
{
    std::fprintf(stderr, "probe: message box \"%s\"\n", QString::fromStdWString(text).toUtf8().constData());
    std::fflush(stderr);
}

// Message boxes that stay open until standard input ends.
class HeldPrompts : public tvtest::ScriptedPrompts {
public:
    int MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) override
    {
        Report(text);
        char ignored[64];
        while (std::fread(ignored, 1, sizeof ignored, stdin) > 0) { }
        return tvtest::ScriptedPrompts::MessageBox(owner, text, caption, type);
    }
};

class ProbeApp : public CTembrovaleApp {
protected:
    UINT RunLogin() override
    {
        if (const char* ran = std::getenv("TV_PROBE_RAN"))
            std::ofstream(ran, std::ios::app) << VersionName() << '\n';
        return IDCANCEL;
    }
    void RunMainWindow() override { }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const bool held = std::getenv("TV_PROBE_HOLD_PROMPTS") != nullptr;
    std::unique_ptr<tvtest::ScriptedPrompts> prompts =
        held ? std::make_unique<HeldPrompts>() : std::make_unique<tvtest::ScriptedPrompts>();
    ProbeApp app;
    app.InitInstance();
    if (!held)
        for (const auto& prompt : prompts->prompts)
            Report(prompt.text);
    return 0;
}
