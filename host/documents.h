#pragma once
// Script files as the editor reads and writes them: UTF-8, a leading
// byte-order mark skipped on reading and never written.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

class QTextDocument;

inline constexpr char OpenDialogFilter[] = "Nerl Scripts (*.ne);;Text Files (*.txt);;All Files (*)";
inline constexpr char SaveDialogFilter[] = "Nerl Scripts (*.ne);;All Files (*)";
inline constexpr char ScriptExtension[] = "ne";

// The file's text, or nothing when it is not a regular file or cannot be
// read. Bytes that are not UTF-8 become U+FFFD; `replaced` lists what each
// U+FFFD of the text stands for (see Utf8ToWide).
std::optional<QString> ReadScriptFile(const QString& path);
std::optional<QString> ReadScriptFile(const QString& path, std::vector<std::string>& replaced);

// Writes `text` in UTF-8 (or `bytes` as they are) to `path`, creating
// missing folders first. The old file is replaced only once the new text is
// completely written, so a failed save leaves it as it was; only in a folder
// that is closed to new files while the file itself is writable is the file
// written in place.
bool WriteScriptFile(const QString& path, const QString& text);
bool WriteScriptBytes(const QString& path, const std::string& bytes);

// The bytes of an opened file that are not UTF-8, each shown as one U+FFFD
// in the editor. The character carries its file's bytes in its format, so
// they go and come back with it through edits, undo and redo; a U+FFFD
// that carries none (the file's own, or one the user typed) is plain.
class MalformedBytes {
public:
    // Marks, in order, the U+FFFDs of a document just loaded whose
    // `replaced` entry holds bytes. The marking is no step to undo.
    void Attach(QTextDocument& document, const std::vector<std::string>& replaced);
    // From now on every U+FFFD is plain.
    void Clear() { document = nullptr; }
    // How many marked characters the document holds.
    int Unedited() const;
    // The document's `text` in UTF-8, each marked character written as the
    // file's own bytes.
    std::string Encode(const QString& text) const;

private:
    // Each marked character's position and bytes, in order.
    std::vector<std::pair<qsizetype, QByteArray>> Marks() const;

    QTextDocument* document = nullptr;
};

// The file name Save As proposes: the document's own file name, else the
// display name with blanks turned into "-" and ".ne" added, else
// "nerl-script.ne".
QString DefaultSaveName(const QString& documentPath, const QString& displayName);

// The last component of a path.
QString FileNameOf(const QString& path);

// The folder a file dialog starts in: the document's folder when there is
// a document, else the samples folder.
QString DialogFolder(const QString& documentPath);

// The folder of the running executable, and "samples" inside it.
QString ExecutableFolder();
QString SamplesFolder();
