// devservice: the loopback stand-in of the service, the cloud-player API and the object
// storage, for running the application on one machine.
//
//   devservice [--port N] [--data DIR] [--deploy FILE] [--rtmp-port N]
//
// --port      the port on 127.0.0.1 (default 0: any free port); the chosen port is printed as
//             "devservice listening on 127.0.0.1:<port>"
// --data      folder for uploaded objects (kept in memory only without it)
// --deploy    the application's deploy.ini: the storage keys ([Storage] AccessKey, SecretKey)
//             and the cloud-player credential ([CloudPlayer] Credential) the service checks
//             requests against. Without it every signed request is refused.
// --rtmp-port the port of the RTMP server on 127.0.0.1 that the sample meetings' push and play
//             addresses name; 0, the default, when there is none: the addresses then name port
//             0, where nothing can listen.
// It runs until SIGINT or SIGTERM.
#include "tools/devservice/dev_service.h"

#include "platform/os/codepage.h"
#include "platform/os/deploy.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: devservice [--port N] [--data DIR] [--deploy FILE] [--rtmp-port N]\n");
    return 2;
}

std::string DeployValue(const wchar_t* section, const wchar_t* key)
{
    return os::WideToUtf8(os::ReadDeployString(section, key));
}

bool ParsePort(const char* text, int& port)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < 0 || value > 65535)
        return false;
    port = static_cast<int>(value);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    devservice::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const char* value = argv[++i];
        if (arg == "--port") {
            if (!ParsePort(value, options.port))
                return Usage();
        } else if (arg == "--rtmp-port") {
            if (!ParsePort(value, options.rtmpPort))
                return Usage();
        } else if (arg == "--data") {
            options.dataDir = value;
        } else if (arg == "--deploy") {
            os::SetDeployFilePath(value);
            options.accessKey = DeployValue(L"Storage", L"AccessKey");
            options.secretKey = DeployValue(L"Storage", L"SecretKey");
            options.cloudPlayerCredential = DeployValue(L"CloudPlayer", L"Credential");
        } else {
            return Usage();
        }
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before the server thread starts, so only sigwait below sees them.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    options.requestLog = [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };
    devservice::DevService service(options);
    if (!service.Start()) {
        std::fprintf(stderr, "devservice: cannot listen on 127.0.0.1:%d\n", options.port);
        return 1;
    }
    std::printf("devservice listening on 127.0.0.1:%d\n", service.port());
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    service.Stop();
    return 0;
}
