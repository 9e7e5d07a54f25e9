#pragma once
// Takes the host's web-link opening over for the life of the object: every link that would go
// to the browser is recorded instead (from any thread).

#include <mutex>
#include <string>
#include <vector>

#include "host/Process.h"

namespace lmtest {

class WebLinkRecorder {
public:
    WebLinkRecorder()
    {
        std::lock_guard<std::mutex> lock(Lock());
        Links().clear();
        host::SetWebLinkOpener(&Record);
    }
    ~WebLinkRecorder() { host::SetWebLinkOpener(nullptr); }
    WebLinkRecorder(const WebLinkRecorder&) = delete;
    WebLinkRecorder& operator=(const WebLinkRecorder&) = delete;

    // The encoded links opened so far, oldest first.
    std::vector<std::string> Opened() const
    {
        std::lock_guard<std::mutex> lock(Lock());
        return Links();
    }

private:
    static bool Record(const std::string& url)
    {
        std::lock_guard<std::mutex> lock(Lock());
        Links().push_back(url);
        return true;
    }
    static std::mutex& Lock()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& Links()
    {
        static std::vector<std::string> links;
        return links;
    }
};

}  // namespace lmtest
