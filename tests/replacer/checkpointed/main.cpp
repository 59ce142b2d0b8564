// The replacer as the tests that stop it inside an install run it (never installed): the
// program itself, with its install's checkpoints handled as the environment asks.
//   HALVORIN_TEST_STEP_LOG  a file that gets a line "<n> <name>" for each point passed (from 1)
//   HALVORIN_TEST_STOP_AT   a number n, or a name: the process stops itself with SIGSTOP at point
//                           n, or at the first point of that name (or whose name is it followed
//                           by a space and more: "placed 7" stops at "placed 7 lib/a.so")
#include "platform/updater/install_journal.h"
#include "replacer/replacer.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

class Checkpoints {
public:
    Checkpoints()
    {
        if (const char* stop = std::getenv("HALVORIN_TEST_STOP_AT")) {
            char* end = nullptr;
            const long number = std::strtol(stop, &end, 10);
            if (*stop != '\0' && *end == '\0')
                stopAt_ = number;
            else
                stopName_ = stop;
        }
        if (const char* log = std::getenv("HALVORIN_TEST_STEP_LOG"))
            log_ = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }

    void Pass(const std::string& name)
    {
        ++count_;
        if (log_ >= 0) {
            const std::string line = std::to_string(count_) + " " + name + "\n";
            if (::write(log_, line.data(), line.size()) < 0)
                return;
        }
        const bool named =
            !stopName_.empty() && (name == stopName_ || name.compare(0, stopName_.size() + 1, stopName_ + " ") == 0);
        if (named)
            stopName_.clear(); // a process let go runs on past the later points of that name
        if (count_ == stopAt_ || named)
            ::raise(SIGSTOP);
    }

private:
    long stopAt_ = -1;
    std::string stopName_;
    int log_ = -1;
    long count_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    auto checkpoints = std::make_shared<Checkpoints>();
    updater::SetTestCheckpointHandler([checkpoints](const std::string& name) { checkpoints->Pass(name); });
    return runReplacer(argc, argv);
}
