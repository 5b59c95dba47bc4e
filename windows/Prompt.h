// Message boxes and the folder picker: every question and report of the windows goes through
// one Prompt, so that tests can answer them.
#pragma once

#include <QString>

class QWidget;

namespace tl {

// The caption of every message box.
inline const QString kProgramTitle = QStringLiteral("Tumbleload");

enum class PromptButtons { Ok, YesNo, OkCancel };
enum class PromptAnswer { Ok, Yes, No, Cancel };

class Prompt {
public:
    virtual ~Prompt() = default;
    // Shows `text` over `parent` (may be null) and waits for the answer. A line holding a tab
    // is a label and its value: such lines show their values in one column.
    virtual PromptAnswer Ask(QWidget* parent, const QString& text, PromptButtons buttons) = 0;
    // Asks for a folder over `parent`, starting in the native folder `start`; its native path,
    // or an empty text when the user cancelled.
    virtual QString PickFolder(QWidget* parent, const QString& start) = 0;
};

// Real message boxes with the program's title.
class MessageBoxPrompt : public Prompt {
public:
    PromptAnswer Ask(QWidget* parent, const QString& text, PromptButtons buttons) override;
    // The system's folder dialog.
    QString PickFolder(QWidget* parent, const QString& start) override;
};

} // namespace tl
