#include "host/documents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "bridge/text_conversion.h"

namespace {

constexpr QChar ReplacementCharacter(0xFFFD);
// The character format property that holds a marked character's bytes.
constexpr int FileBytesProperty = QTextFormat::UserProperty + 1;

}  // namespace

std::optional<QString> ReadScriptFile(const QString& path) {
    std::vector<std::string> replaced;
    return ReadScriptFile(path, replaced);
}

std::optional<QString> ReadScriptFile(const QString& path, std::vector<std::string>& replaced) {
    // Opened without waiting, so that a named pipe or a device cannot hold
    // the editor; only a regular file is read.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return std::nullopt;
    }
    QFile file;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        !file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }
    return QString::fromStdU16String(Utf8ToWide(bytes.toStdString(), replaced));
}

bool WriteScriptFile(const QString& path, const QString& text) {
    return WriteScriptBytes(path, WideToUtf8(text.toStdU16String()));
}

bool WriteScriptBytes(const QString& path, const std::string& bytes) {
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);  // a failure here shows up when the file is opened
    QSaveFile file(path);
    file.setDirectWriteFallback(true);  // used only when no file can be made beside it
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString DefaultSaveName(const QString& documentPath, const QString& displayName) {
    if (!documentPath.isEmpty()) {
        return FileNameOf(documentPath);
    }
    if (!displayName.isEmpty()) {
        QString name = displayName;
        name.replace(u' ', u'-');
        return name + QStringLiteral(".ne");
    }
    return QStringLiteral("nerl-script.ne");
}

QString FileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

QString DialogFolder(const QString& documentPath) {
    return documentPath.isEmpty() ? SamplesFolder() : QFileInfo(documentPath).absolutePath();
}

QString ExecutableFolder() { return QCoreApplication::applicationDirPath(); }

QString SamplesFolder() { return QDir(ExecutableFolder()).filePath(QStringLiteral("samples")); }

void MalformedBytes::Attach(QTextDocument& target, const std::vector<std::string>& replaced) {
    const bool any = std::any_of(replaced.begin(), replaced.end(), [](const std::string& b) { return !b.empty(); });
    document = any ? &target : nullptr;
    if (!any) {
        return;
    }
    const QString text = target.toRawText();
    target.setUndoRedoEnabled(false);
    QTextCursor cursor(&target);
    cursor.beginEditBlock();
    std::size_t next = 0;
    for (qsizetype at = text.indexOf(ReplacementCharacter); at >= 0 && next < replaced.size();
         at = text.indexOf(ReplacementCharacter, at + 1)) {
        const std::string& bytes = replaced[next++];
        if (bytes.empty()) {
            continue;  // the file's own U+FFFD
        }
        QTextCharFormat mark;
        mark.setProperty(FileBytesProperty, QByteArray::fromStdString(bytes));
        cursor.setPosition(static_cast<int>(at));
        cursor.setPosition(static_cast<int>(at) + 1, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(mark);
    }
    cursor.endEditBlock();
    target.setUndoRedoEnabled(true);
}

std::vector<std::pair<qsizetype, QByteArray>> MalformedBytes::Marks() const {
    std::vector<std::pair<qsizetype, QByteArray>> marks;
    if (!document) {
        return marks;
    }
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().hasProperty(FileBytesProperty)) {
                continue;
            }
            // Text typed right after a marked character takes its format
            // too; only U+FFFD counts.
            const QByteArray bytes = fragment.charFormat().property(FileBytesProperty).toByteArray();
            const QString text = fragment.text();
            for (qsizetype i = text.indexOf(ReplacementCharacter); i >= 0; i = text.indexOf(ReplacementCharacter, i + 1)) {
                marks.emplace_back(fragment.position() + i, bytes);
            }
        }
    }
    return marks;
}

int MalformedBytes::Unedited() const { return static_cast<int>(Marks().size()); }

std::string MalformedBytes::Encode(const QString& text) const {
    std::string bytes;
    qsizetype done = 0;
    // A marked character is a U+FFFD, so cutting the text there splits no
    // surrogate pair.
    for (const auto& [at, fileBytes] : Marks()) {
        if (at < done || at >= text.size() || text[at] != ReplacementCharacter) {
            continue;
        }
        bytes += WideToUtf8(QStringView(text).sliced(done, at - done).toString().toStdU16String());
        bytes += fileBytes.toStdString();
        done = at + 1;
    }
    bytes += WideToUtf8(QStringView(text).sliced(done).toString().toStdU16String());
    return bytes;
}
