// The replacer as the tests that stop it inside an install run it (never installed): the
// program itself, with its install's checkpoints handled as the environment asks.
//   HALVORIN_TEST_STEP_LOG  a file that gets a line "<n> <name>" for each point passed (from 1)
//   HALVORIN_TEST_STOP_AT   a number n, or a name: the process stops itself with SIGSTOP at point
//                           n, or at the first point of that name (or whose name is it followed
//                           by a space and more: "placed 7" stops at "placed 7 lib/a.so"); several
//                           of them separated by commas stop it at each
#include "platform/updater/install_journal.h"
#include "replacer/replacer.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class Checkpoints {
public:
    Checkpoints()
    {
        if (const char* stops = std::getenv("HALVORIN_TEST_STOP_AT")) {
            std::istringstream list(stops);
            for (std::string stop; std::getline(list, stop, ',');) {
                char* end = nullptr;
                const long number = std::strtol(stop.c_str(), &end, 10);
                if (!stop.empty() && *end == '\0')
                    stops_.push_back({number, std::string()});
                else
                    stops_.push_back({-1, stop});
            }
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
        bool stop = false;
        for (Stop& at : stops_) {
            const bool named =
                !at.name.empty() && (name == at.name || name.compare(0, at.name.size() + 1, at.name + " ") == 0);
            if (named)
                at.name.clear(); // a process let go runs on past the later points of that name
            stop = stop || count_ == at.number || named;
        }
        if (stop)
            ::raise(SIGSTOP);
    }

private:
    struct Stop {
        long number; // -1: by name
        std::string name;
    };
    std::vector<Stop> stops_;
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
