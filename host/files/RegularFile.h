#pragma once

#include <QString>

// A file opened for reading only if it is a regular file. The open never waits
// (a FIFO or device put in a file's place cannot hold it up), and the check is
// made on what was opened, so nothing can be swapped in between check and read.
// POSIX and Windows each have their own source file.
class RegularFile
{
public:
    explicit RegularFile(const QString& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool isOpen() const { return m_descriptor >= 0; }
    // Why the file is not open, in a few words.
    QString errorString() const { return m_error; }
    // Length in bytes when it was opened.
    qint64 size() const { return m_size; }

    // Up to `count` bytes at `offset` into `to`; fewer only at the end of the
    // file, -1 on failure. Leaves the descriptor's position where it was.
    qint64 readAt(qint64 offset, char* to, qint64 count) const;

    // The C runtime descriptor; it stays owned by this object.
    int descriptor() const { return m_descriptor; }

    // A new descriptor of the same open file, owned by the caller: for a
    // library that may close what it is given (libsndfile's sf_open_fd closes
    // it when it fails to recognise the file). -1 on failure.
    int duplicateDescriptor() const;

private:
    int m_descriptor = -1;
    qint64 m_size = 0;
    QString m_error;
};
