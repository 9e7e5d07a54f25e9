#pragma once
// A module for the core's tests: its id, name, Init answer and queue limit are set by the test;
// every call it receives is written to a shared journal, so tests can check the order of
// events across modules.

#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/LmModule.h"
#include "host/Clock.h"
#include "tests/support/FakeSteadyClock.h"

namespace lmtest {

using Journal = std::vector<std::string>;

class FakeModule : public CLmModule {
public:
    FakeModule(int32_t id, std::string name, Journal* journal)
        : id_(id), name_(std::move(name)), journal_(journal)
    {
    }
    ~FakeModule() override { Note("delete"); }

    int Init() override
    {
        Note("init");
        if (throwInInit)
            throw std::runtime_error("init");
        return initResult;
    }
    void Shutdown() override { Note("shutdown"); }
    void Run() override
    {
        Note("run");
        ++runs;
        if (drainInRun)
            DrainMessages();
        if (onRun)
            onRun(*this);
        if (throwInRun)
            throw std::runtime_error("fault");
    }
    int32_t GetID() const override { return id_; }
    const char* GetName() const override { return name_.c_str(); }
    int OnMessage(int32_t message, intptr_t p1, intptr_t p2) override
    {
        Note("msg " + std::to_string(message) + " " + std::to_string(p1) + " " + std::to_string(p2));
        received.push_back({id_, message, p1, p2});
        if (onMessage)
            return onMessage(message, p1, p2);
        return answer;
    }
    int GetQueueLimit() const override { return queueLimit; }

    void Note(const std::string& what)
    {
        if (journal_)
            journal_->push_back(name_ + ":" + what);
    }

    int initResult = 1;
    bool throwInInit = false;
    bool throwInRun = false;
    bool drainInRun = true;
    int answer = LUMETRA_RETURN_OK;
    int queueLimit = kDefaultQueueLimit;
    int runs = 0;
    std::vector<LmModuleMessage> received;
    std::function<void(FakeModule&)> onRun;
    std::function<int(int32_t, intptr_t, intptr_t)> onMessage;

private:
    int32_t id_;
    std::string name_;
    Journal* journal_;
};

}  // namespace lmtest
