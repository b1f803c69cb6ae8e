#pragma once
// Script files as the editor reads and writes them: UTF-8, a leading
// byte-order mark skipped on reading and never written.

#include <optional>

#include <QString>

inline constexpr char OpenDialogFilter[] = "Nerl Scripts (*.ne);;Text Files (*.txt);;All Files (*)";
inline constexpr char SaveDialogFilter[] = "Nerl Scripts (*.ne);;All Files (*)";
inline constexpr char ScriptExtension[] = "ne";

// The file's text, or nothing when it cannot be read.
std::optional<QString> ReadScriptFile(const QString& path);

// Writes `text` to `path`, creating missing folders first. The old file is
// replaced only once the new text is completely written, so a failed save
// leaves it as it was; only in a folder that is closed to new files while
// the file itself is writable is the file written in place.
bool WriteScriptFile(const QString& path, const QString& text);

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
