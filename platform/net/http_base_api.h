#pragma once
// A plain HTTP client object for fire-and-forget reports: configure it, then get or post a
// full URL. Every operation answers a bool; nothing is raised.
#include <string>
#include <vector>

class HttpBaseAPI {
public:
    HttpBaseAPI() = default;
    ~HttpBaseAPI() = default;

    // The port used when the URL names none (a port in the URL wins). False for 0.
    bool set_port(unsigned port);
    // Connect and read/write time-out in seconds (each); false for a value below 1.
    bool set_timeout(int seconds);
    bool set_user_agent(const std::string& userAgent);
    // False for an empty name or a line break in name or value.
    bool add_header(const std::string& name, const std::string& value);

    // True when the server answered with a 2xx status.
    bool get(const std::string& url);
    bool post(const std::string& url, const std::string& body);

    // Status and body of the last exchange (-1 when there was no reply).
    int last_status() const { return lastStatus_; }
    const std::string& last_body() const { return lastBody_; }

private:
    bool send(const std::string& method, const std::string& url, const std::string& body);

    unsigned port_ = 80;
    int timeoutSeconds_ = 10;
    std::string userAgent_;
    std::vector<std::string> headerLines_;
    int lastStatus_ = -1;
    std::string lastBody_;
};
