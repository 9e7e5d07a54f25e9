#pragma once
// The replay tests' doubles and builders: a sink that records what playback delivers, an
// application that hands it out, and a builder of replay images (header, blocks, records) that
// the hostile cases then break.

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/LmCompress.h"
#include "frame/core/GameNotifySink.h"
#include "frame/core/ReplayFile.h"
#include "tests/frame/core/FrameTestSupport.h"

namespace replaytest {

struct Delivered {
    int32_t id;
    int32_t word;  // the body's first word, 0 for a shorter body
};

class RecordingSink : public CGameNotifySink {
public:
    int DispatchNotification(int32_t id, const uint8_t* body, int length) override
    {
        int32_t word = 0;
        if (length >= 4)
            std::memcpy(&word, body, 4);
        delivered.push_back({id, word});
        if (id == throwOn)
            throw std::runtime_error("handler failed");
        return 1;
    }
    std::vector<int32_t> Ids() const
    {
        std::vector<int32_t> out;
        for (const Delivered& d : delivered)
            out.push_back(d.id);
        return out;
    }
    std::vector<int32_t> Words() const
    {
        std::vector<int32_t> out;
        for (const Delivered& d : delivered)
            out.push_back(d.word);
        return out;
    }
    std::vector<Delivered> delivered;
    int32_t throwOn = 0;
};

class ReplayApp : public frametest::TestApp {
public:
    CGameNotifySink* GetNotifySink() override { return &sink; }
    RecordingSink sink;
};

class ReplayScene : public frametest::RecordingScene {
public:
    void ShowWashoutRound() override { calls.push_back("ShowWashoutRound"); }
    void NotifyMatchPanel() override { calls.push_back("NotifyMatchPanel"); }
};

struct Record {
    uint32_t time;
    int32_t id;
    int32_t word;  // the 4-byte body; a body of length 0 when extra is -1
    int32_t extra = 0;
};

// The uncompressed image of a replay: header fields, a table block naming chairs, their zero
// player blocks and the records (each with a 4-byte body holding its word).
struct ImageBuilder {
    explicit ImageBuilder(const ReplayFormat& f) : format(f) {}

    std::vector<uint8_t> Header() const
    {
        std::vector<uint8_t> h(static_cast<size_t>(format.headerSize), 0);
        std::memcpy(h.data(), "QzRep", 5);
        std::memcpy(h.data() + format.codeAt, gameCode.data(), gameCode.size());
        ReplaySetWord(h.data(), format.majorAt, major);
        ReplaySetWord(h.data(), format.minorAt, minor);
        ReplaySetWord(h.data(), format.countAt,
                      count != kCountOfRecords ? count : static_cast<int32_t>(records.size()));
        ReplaySetWord(h.data(), format.lastTimeAt,
                      records.empty() ? 0 : static_cast<int32_t>(records.back().time));
        ReplaySetWord(h.data(), format.markedAt, marked);
        ReplaySetWord(h.data(), format.userAt, userId);
        ReplaySetWord(h.data(), format.chairAt, chair);
        return h;
    }
    // Everything after the header; markedAt receives the offset of the marked record.
    std::vector<uint8_t> Remainder() const
    {
        std::vector<uint8_t> r(static_cast<size_t>(format.tableBlockSize + format.playerBlockSize * chairs),
                               0);
        ReplaySetWord(r.data(), format.chairCountAt, chairs);
        for (const Record& rec : records) {
            const int32_t length = rec.extra == -1 ? 0 : 4 + rec.extra;
            const ReplayRecordHead head{rec.time, rec.id, length};
            const size_t at = r.size();
            r.resize(at + 12 + static_cast<size_t>(length), 0);
            std::memcpy(r.data() + at, &head, 12);
            if (length >= 4)
                std::memcpy(r.data() + at + 12, &rec.word, 4);
        }
        return r;
    }
    // The file: header (with the remainder length) and the zlib stream of the rest.
    std::vector<uint8_t> File() const
    {
        const std::vector<uint8_t> rest = Remainder();
        std::vector<uint8_t> file = Header();
        ReplaySetWord(file.data(), format.remainderAt,
                      remainderOverride != 0 ? remainderOverride : static_cast<int32_t>(rest.size()));
        uint32_t packed = 0;
        auto z = CompressBuffer(packed, rest.data(), static_cast<uint32_t>(rest.size()));
        file.insert(file.end(), z.get(), z.get() + packed);
        return file;
    }
    // The buffer offset of record i (from the header's start).
    int32_t RecordAt(size_t i) const
    {
        int32_t at = format.FirstRecordAt(chairs);
        for (size_t k = 0; k < i; ++k)
            at += 12 + (records[k].extra == -1 ? 0 : 4 + records[k].extra);
        return at;
    }

    const ReplayFormat& format;
    std::string gameCode = "pxjt";
    int32_t major = 3;
    int32_t minor = 2;
    static constexpr int32_t kCountOfRecords = INT32_MIN;
    int32_t count = kCountOfRecords;
    int32_t marked = -1;
    int32_t userId = 1234;
    int32_t chair = 2;
    int32_t chairs = 4;
    int32_t remainderOverride = 0;
    std::vector<Record> records;
};

}  // namespace replaytest
