#include "platform/OutputFile.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Whether path names something that exists and is neither a regular file nor a folder.
bool IsSpecialFile(const std::string& path)
{
    struct stat status { };
    return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

}  // namespace

void OutputFile::CheckWritable() const
{
    const auto refuse = [this](const std::string& why) {
        throw OutputFileError("cannot write " + path_ + ": " + why);
    };
    struct stat status { };
    if (::stat(path_.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            refuse("it is a folder");
        if (!S_ISREG(status.st_mode)) {
            if (::access(path_.c_str(), W_OK) != 0)
                refuse(std::strerror(errno));
            return;
        }
    }
    // The new content is made beside the file, so its folder must take new files. A symbolic link
    // counts by its target, which is what gets replaced.
    std::error_code error;
    const fs::path target = fs::weakly_canonical(fs::absolute(path_, error), error);
    const fs::path folder = error || target.parent_path().empty() ? fs::path(".") : target.parent_path();
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        refuse("folder " + folder.string() + ": " + std::strerror(errno));
}

void OutputFile::Write(std::string_view content) const
{
    const QString name = QString::fromStdString(path_);
    const auto fail = [this](const QString& why) {
        throw OutputFileError("cannot write " + path_ + ": " + why.toStdString());
    };
    const qint64 size = static_cast<qint64>(content.size());
    if (IsSpecialFile(path_)) {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly))
            fail(file.errorString());
        if (file.write(content.data(), size) != size || !file.flush())
            fail(file.errorString());
        file.close();
        if (file.error() != QFileDevice::NoError)
            fail(file.errorString());
        return;
    }
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        fail(file.errorString());
    if (file.write(content.data(), size) != size)
        fail(file.errorString());
    if (!file.commit())
        fail(file.errorString());
}

OutputFileStream::OutputFileStream(const OutputFile& file) : path_(file.Path())
{
    const QString name = QString::fromStdString(path_);
    if (IsSpecialFile(path_))
        file_ = std::make_unique<QFile>(name);
    else
        file_ = std::make_unique<QSaveFile>(name);
    if (!file_->open(QIODevice::WriteOnly))
        Fail();
}

OutputFileStream::~OutputFileStream() = default;

void OutputFileStream::Fail() const
{
    throw OutputFileError("cannot write " + path_ + ": " + file_->errorString().toStdString());
}

void OutputFileStream::Write(std::string_view text)
{
    const qint64 size = static_cast<qint64>(text.size());
    if (file_->write(text.data(), size) != size || !file_->flush())
        Fail();
}

void OutputFileStream::Commit()
{
    if (auto* saveFile = dynamic_cast<QSaveFile*>(file_.get())) {
        if (!saveFile->commit())
            Fail();
        return;
    }
    file_->close();
    if (file_->error() != QFileDevice::NoError)
        Fail();
}
