#include "host/documents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <unordered_map>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "bridge/text_conversion.h"
#include "interpreter/read_whole_file.h"

namespace {

constexpr QChar ReplacementCharacter(0xFFFD);
constexpr QChar CarriageReturnSymbol(0x240D);
// The character format property that holds a marked character's bytes, one
// Latin-1 character a byte: the document finds a format among those it has
// by a hash, which sets apart strings but not byte arrays.
constexpr int FileBytesProperty = QTextFormat::UserProperty + 1;
// The most text one insertion puts into the document while loading.
constexpr qsizetype LoadPiece = 8 * 1024;

bool IsCarriageReturn(const QByteArray& bytes) { return bytes.size() == 1 && bytes[0] == '\r'; }

// The character that shows a mark's bytes.
QChar StandIn(const QByteArray& bytes) { return IsCarriageReturn(bytes) ? CarriageReturnSymbol : ReplacementCharacter; }

// Appends `text` in UTF-8, its line breaks as CR LF when `crLf` is set.
void AppendUtf8(std::string& bytes, QStringView text, bool crLf) {
    const std::string utf8 = WideToUtf8(text.toString().toStdU16String());
    if (!crLf) {
        bytes += utf8;
        return;
    }
    for (const char c : utf8) {
        if (c == '\n') {
            bytes += '\r';
        }
        bytes += c;
    }
}

}  // namespace

int ScriptText::Malformed() const {
    return static_cast<int>(
        std::count_if(marks.begin(), marks.end(), [](const auto& mark) { return !IsCarriageReturn(mark.second); }));
}

ScriptText DecodeScript(const std::string& bytes) {
    ScriptText script;
    bool lineFeeds = false;
    bool allAfterCarriageReturns = true;
    for (std::size_t at = bytes.find('\n'); at != std::string::npos && allAfterCarriageReturns;
         at = bytes.find('\n', at + 1)) {
        lineFeeds = true;
        allAfterCarriageReturns = at > 0 && bytes[at - 1] == '\r';
    }
    script.crLf = lineFeeds && allAfterCarriageReturns;
    // A text never has more UTF-16 units than its UTF-8 form has bytes.
    script.text.resize(static_cast<qsizetype>(bytes.size()));
    QChar* out = script.text.data();
    qsizetype length = 0;
    std::vector<std::string> replaced;
    for (std::size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte >= 0x80) {
            // A run of bytes from 0x80 up holds whole sequences: an ASCII
            // byte ends every one, valid or not.
            std::size_t end = at;
            while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x80) {
                ++end;
            }
            std::size_t nextReplaced = 0;
            for (const char16_t c : Utf8ToWide(bytes.substr(at, end - at), replaced)) {
                if (c == 0xFFFD && nextReplaced < replaced.size() && !replaced[nextReplaced++].empty()) {
                    script.marks.emplace_back(length, QByteArray::fromStdString(replaced[nextReplaced - 1]));
                }
                out[length++] = QChar(c);
            }
            at = end;
        } else if (byte == '\r' && !(script.crLf && at + 1 < bytes.size() && bytes[at + 1] == '\n')) {
            script.marks.emplace_back(length, QByteArray(1, '\r'));
            out[length++] = CarriageReturnSymbol;
            ++at;
        } else if (byte == '\r') {
            ++at;  // the line break's own
        } else {
            out[length++] = QChar(byte);
            ++at;
        }
    }
    script.text.truncate(length);
    return script;
}

std::optional<ScriptText> ReadScriptFile(const QString& path) {
    std::optional<std::string> bytes = ReadScriptBytes(QFile::encodeName(path).toStdString());
    if (!bytes) {
        return std::nullopt;
    }
    return DecodeScript(*bytes);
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

QString LargeTextNote(qsizetype length) {
    constexpr qsizetype LargeText = qsizetype{1} << 20;
    if (length < LargeText) {
        return QString();
    }
    return QStringLiteral(" It is large (%1 characters): its text and its colours come in piece by piece.").arg(length);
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

bool FileBytes::Load(QTextDocument& target, ScriptText script, int sliceMs) {
    crLf = script.crLf;
    malformedKept = true;
    document = script.marks.empty() ? nullptr : &target;
    pending = std::move(script);
    loaded = 0;
    nextMark = 0;
    loadingDocument = &target;
    target.setUndoRedoEnabled(false);
    target.clear();
    return LoadMore(sliceMs);
}

bool FileBytes::LoadMore(int sliceMs) {
    if (!loadingDocument) {
        return true;
    }
    QElapsedTimer spent;
    spent.start();
    QTextCursor cursor(loadingDocument);
    cursor.movePosition(QTextCursor::End);
    const QString& text = pending.text;
    while (loaded < text.size() && spent.elapsed() < sliceMs) {
        // One edit block a piece: the document, its layout and its colouring
        // take the piece as one change, and that work is inside the slice.
        qsizetype pieceEnd = std::min(text.size(), loaded + LoadPiece);
        if (pieceEnd < text.size()) {
            // A piece ends after a line break where it can, never inside a
            // surrogate pair.
            const qsizetype lineEnd = text.lastIndexOf(u'\n', pieceEnd - 1);
            if (lineEnd >= loaded) {
                pieceEnd = lineEnd + 1;
            } else if (text[pieceEnd - 1].isHighSurrogate()) {
                --pieceEnd;
            }
        }
        cursor.beginEditBlock();
        while (loaded < pieceEnd) {
            const qsizetype markAt = nextMark < pending.marks.size() ? pending.marks[nextMark].first : text.size();
            if (loaded == markAt) {
                QTextCharFormat mark;
                mark.setProperty(FileBytesProperty, QString::fromLatin1(pending.marks[nextMark++].second));
                cursor.insertText(text.sliced(loaded++, 1), mark);
                continue;
            }
            const qsizetype stop = std::min(markAt, pieceEnd);
            cursor.insertText(text.sliced(loaded, stop - loaded), QTextCharFormat());
            loaded = stop;
        }
        cursor.endEditBlock();
    }
    if (loaded < text.size()) {
        return false;
    }
    loadingDocument->setUndoRedoEnabled(true);
    loadingDocument = nullptr;
    pending = ScriptText();
    return true;
}

void FileBytes::FinishLoading() { LoadMore(std::numeric_limits<int>::max()); }

std::vector<std::pair<qsizetype, QByteArray>> FileBytes::Marks() const {
    std::vector<std::pair<qsizetype, QByteArray>> marks;
    if (loadingDocument) {
        // Nothing is edited while the text goes in: the marks are the file's.
        std::copy_if(pending.marks.begin(), pending.marks.end(), std::back_inserter(marks),
                     [this](const auto& mark) { return malformedKept || IsCarriageReturn(mark.second); });
        return marks;
    }
    if (!document) {
        return marks;
    }
    std::unordered_map<int, QByteArray> formatBytes;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // The bytes a format carries (none for a plain one), looked up
            // once a format.
            auto [known, added] = formatBytes.try_emplace(fragment.charFormatIndex());
            if (added) {
                const QTextCharFormat format = fragment.charFormat();
                if (format.hasProperty(FileBytesProperty)) {
                    known->second = format.property(FileBytesProperty).toString().toLatin1();
                }
                if (!malformedKept && !IsCarriageReturn(known->second)) {
                    known->second.clear();
                }
            }
            const QByteArray& bytes = known->second;
            if (bytes.isEmpty()) {
                continue;
            }
            // Text typed right after a marked character takes its format
            // too; only the character that shows the bytes counts.
            const QChar standIn = StandIn(bytes);
            const QString text = fragment.text();
            for (qsizetype i = text.indexOf(standIn); i >= 0; i = text.indexOf(standIn, i + 1)) {
                marks.emplace_back(fragment.position() + i, bytes);
            }
        }
    }
    return marks;
}

int FileBytes::Unedited() const {
    const auto marks = Marks();
    return static_cast<int>(
        std::count_if(marks.begin(), marks.end(), [](const auto& mark) { return !IsCarriageReturn(mark.second); }));
}

std::string FileBytes::Encode(const QString& text, bool malformed) const {
    std::string bytes;
    qsizetype done = 0;
    // A marked character is a single unit, so cutting the text there splits
    // no surrogate pair.
    for (const auto& [at, fileBytes] : Marks()) {
        if (at < done || at >= text.size() || text[at] != StandIn(fileBytes) ||
            (!malformed && !IsCarriageReturn(fileBytes))) {
            continue;
        }
        AppendUtf8(bytes, QStringView(text).sliced(done, at - done), crLf);
        bytes += fileBytes.toStdString();
        done = at + 1;
    }
    AppendUtf8(bytes, QStringView(text).sliced(done), crLf);
    return bytes;
}

QString FileBytes::WithCarriageReturns(const QString& text) const {
    QString result = text;
    for (const auto& [at, fileBytes] : Marks()) {
        if (IsCarriageReturn(fileBytes) && at < result.size() && result[at] == CarriageReturnSymbol) {
            result[at] = u'\r';
        }
    }
    return result;
}
