/*
 * Opens a path with POSIX calls, checks what the descriptor refers to, and only then hands the
 * descriptor to a QFile. Each way to fail becomes a status with a Japanese message naming the
 * path. ReadRegularFile builds on OpenRegularFile and applies the size cap a second time to the
 * bytes it really got.
 */
#include "common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <cerrno>
#include <cstring>

namespace ob {

namespace {

QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// A whole number of megabytes is shown as MB, anything else as KB with the remainder dropped:
// 2097152 gives "2 MB", 1572864 gives "1536 KB".
QString SizeText(qint64 bytes) {
    constexpr qint64 kKilo = 1024;
    if (bytes % (kKilo * kKilo) == 0) {
        return QStringLiteral("%1 MB").arg(bytes / (kKilo * kKilo));
    }
    return QStringLiteral("%1 KB").arg(bytes / kKilo);
}

// The bytes stay empty, so a refusal never carries part of a file.
RegularFileRead Refused(RegularFileStatus status, QString error) {
    RegularFileRead result;
    result.status = status;
    result.error = std::move(error);
    return result;
}

RegularFileRead TooLarge(const QString& path, qint64 maxBytes) {
    return Refused(RegularFileStatus::TooLarge,
                   QStringLiteral("ファイル「%1」は大きすぎます（%2 まで）。")
                       .arg(Native(path), SizeText(maxBytes)));
}

}  // namespace

RegularFileRead OpenRegularFile(const QString& path, qint64 maxBytes, QFile& file) {
    // O_NONBLOCK: the open of a named pipe returns at once instead of waiting for
    // a writer; for a regular file the flag changes nothing.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Kept before the message is built, since the calls that build it may change errno.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return Refused(RegularFileStatus::Missing,
                           QStringLiteral("ファイル「%1」が見つかりません。").arg(Native(path)));
        }
        return Refused(RegularFileStatus::Unreadable,
                       QStringLiteral("ファイル「%1」を開けません（%2）。")
                           .arg(Native(path), QString::fromLocal8Bit(std::strerror(error))));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // Saved before close, which may set errno itself.
        const int error = errno;
        ::close(fd);
        return Refused(RegularFileStatus::Unreadable,
                       QStringLiteral("ファイル「%1」を開けません（%2）。")
                           .arg(Native(path), QString::fromLocal8Bit(std::strerror(error))));
    }
    // A read-only open of a folder succeeds, so folders are told apart here and not by errno.
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        return Refused(RegularFileStatus::Folder,
                       QStringLiteral("「%1」はフォルダーです。").arg(Native(path)));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return Refused(RegularFileStatus::NotRegular,
                       QStringLiteral("「%1」は通常のファイルではありません"
                                      "（名前付きパイプや装置は読みません）。")
                           .arg(Native(path)));
    }
    // A file of exactly maxBytes passes.
    if (info.st_size > maxBytes) {
        ::close(fd);
        return TooLarge(path, maxBytes);
    }
    // With AutoCloseHandle the QFile owns the descriptor once this succeeds; until then each early
    // return has to close it.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Refused(RegularFileStatus::Unreadable,
                       QStringLiteral("ファイル「%1」を開けません（%2）。")
                           .arg(Native(path), file.errorString()));
    }
    RegularFileRead result;
    result.status = RegularFileStatus::Read;
    return result;
}

RegularFileRead ReadRegularFile(const QString& path, qint64 maxBytes) {
    QFile file;
    RegularFileRead result = OpenRegularFile(path, maxBytes, file);
    if (result.status != RegularFileStatus::Read) {
        return result;
    }
    // One byte more than allowed tells a file that grew since the check.
    result.bytes = maxBytes >= kNoSizeCap ? file.readAll() : file.read(maxBytes + 1);
    // A failed read can also return an empty array, so only error() tells it from an empty file.
    if (file.error() != QFileDevice::NoError) {
        return Refused(RegularFileStatus::Unreadable,
                       QStringLiteral("ファイル「%1」を読み込めません（%2）。")
                           .arg(Native(path), file.errorString()));
    }
    // With a cap of 10, a file grown to 15 bytes yields 11 here and is refused; the bytes read are
    // dropped.
    if (result.bytes.size() > maxBytes) {
        return TooLarge(path, maxBytes);
    }
    return result;
}

}  // namespace ob
