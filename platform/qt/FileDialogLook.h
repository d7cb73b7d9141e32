#pragma once

#include <QString>

#include <string>

class QFileDialog;

// What every open and save dialog of the program shares: its filter text, where it starts when no
// folder is stored, and a size at which its columns read.
namespace filedialoglook {

enum class StartKind { Pictures, Documents };

// "Name|*.a;*.b|Other (*.c)|*.c||" becomes "Name (*.a *.b);;Other (*.c)": a name that already
// ends with its patterns in brackets is shown as it stands, so no pattern is shown twice.
QString QtFilter(const std::string& filter);
// One filter entry: the name followed by its patterns in brackets, unless the name already ends so.
QString FilterEntry(const QString& name, const QString& patterns);

// The stored folder when it exists; else the user's Pictures or Documents folder; else home.
QString StartFolder(const QString& stored, StartKind kind);

// Gives the dialog room for its file list's columns (within the screen's work area), matches its
// filters whatever the case of the file names, and types its files by their names alone.
void Prepare(QFileDialog& dialog);

// Runs the dialog. A file chosen is read next, holding the thread: the dialog and its pop-ups
// (the file name's completions) are taken off the screen and the window below it is drawn again
// first (CDisplaySync::ShowWindowNow).
int Exec(QFileDialog& dialog);

} // namespace filedialoglook
