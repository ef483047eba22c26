// The score file reader on arbitrary bytes. Besides crashes, it traps when a
// file that is taken gives content the window cannot show, or content that
// does not come back the same through the writer and the reader again; and when
// a refused file gives no reason.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "score/score_file.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ob::ScoreFileReadResult read = ob::ParseScoreFile(bytes);
    if (!read.ok) {
        Require(!read.error.isEmpty());
        Require(read.content == ob::ScoreContent{});
        return 0;
    }
    Require(read.error.isEmpty());
    Require(ob::IsValidContent(read.content));
    const QByteArray written = ob::ScoreFileText(read.content);
    Require(written.size() <= ob::kMaxScoreFileBytes);
    const ob::ScoreFileReadResult again = ob::ParseScoreFile(written);
    Require(again.ok && again.notice.isEmpty());
    Require(again.content == read.content);
    Require(ob::ScoreFileText(again.content) == written);
    return 0;
}
