#pragma once
// Script files as the editor reads and writes them: UTF-8, a leading
// byte-order mark skipped on reading and never written.

#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QTextCursor>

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
// in the editor. A cursor selecting each such character follows the user's
// edits; while its selection still starts with that U+FFFD, the character
// stands for the file's own bytes.
class MalformedBytes {
public:
    // Marks, in order, the U+FFFDs of `document` whose `replaced` entry
    // holds bytes.
    void Attach(QTextDocument& document, const std::vector<std::string>& replaced);
    void Clear() { marks.clear(); }
    // How many marked characters are still there unedited.
    int Unedited() const;
    // The document's `text` in UTF-8, each unedited mark written as the
    // file's own bytes.
    std::string Encode(const QString& text) const;

private:
    struct Mark {
        QTextCursor cursor;
        std::string bytes;
    };
    bool IsUnedited(const Mark& mark) const;

    std::vector<Mark> marks;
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
