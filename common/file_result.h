#pragma once

#include <QString>
#include <utility>

namespace ob {

// How an operation on a file ended: ok, or why not, as a Japanese sentence the user
// can act on. The reason is the one sign of a failure, so that no failure can pass
// for a success. A result that carries more (what was read, what the file held)
// derives from it and adds that as data.
struct FileResult {
    QString error;  // empty when ok

    bool ok() const { return error.isEmpty(); }
};

// A result of kind R that failed for `reason`, with R's other fields as they start.
template <class R>
R Failed(QString reason) {
    R result;
    result.error = std::move(reason);
    return result;
}

}  // namespace ob
