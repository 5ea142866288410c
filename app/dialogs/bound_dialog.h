#pragma once
// The base of the program's modal dialogs: Qt widgets attached to the engine's bound
// controls. A widget is filled from its bound control when it is added; OK copies every
// widget's state into its control and asks the ValidatingDialog, which checks the numeric
// fields in the order they were added (the first wrong one shows its message and keeps the
// dialog open) and only then writes every value back. Cancel writes nothing. A dialog with
// a help context has a Help button that opens the help window there.
//
// Every control carries its dialog id as its object name ("id101"); findControl finds it.

#include <QDialog>
#include <QValidator>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "program/field_checks.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace sonorell::ui {

// Dialog control ids shared by every dialog.
namespace control_id {
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int Help = 998;
}  // namespace control_id

// Names a widget by its dialog control id.
void setControlId(QWidget* widget, int id);
QString controlName(int id);
// The control with that id inside `root`, or nullptr.
template <class W>
W* findControl(const QWidget* root, int id)
{
    return root ? root->findChild<W*>(controlName(id)) : nullptr;
}

// A text limit as the program's fields have it: `limit` counts a terminator, so at most
// limit − 1 characters can be typed. Text put in by the program may be longer; the user
// can then shorten it but not lengthen it.
class TypingLimit final : public QValidator {
    Q_OBJECT
public:
    TypingLimit(QLineEdit* edit, std::size_t limit);
    State validate(QString& input, int& pos) const override;
    int maxTyped() const { return maxTyped_; }

private:
    int maxTyped_;
    int shownLength_ = 0;
};
// Installs a TypingLimit on the edit (or the combo box's edit).
void limitTyping(QLineEdit* edit, std::size_t limit);
void limitTyping(QComboBox* combo, std::size_t limit);

class BoundDialog : public QDialog {
    Q_OBJECT
public:
    // helpContext 0: no Help button.
    BoundDialog(QWidget* parent, const QString& caption, int helpContext = 0);
    ~BoundDialog() override;

    // ---- controls created and bound here (added to the model in call order)
    QCheckBox* addCheckBox(int id, const QString& text, bool& variable, bool enabled = true);
    // Radio buttons bound to the same variable form one group.
    QRadioButton* addRadioButton(int id, const QString& text, int16_t& variable, int16_t value,
                                 bool enabled = true);
    QLineEdit* addTextEdit(int id, std::string& variable, std::size_t limit);
    QLineEdit* addRealEdit(int id, double& variable, std::string_view fieldName, std::string_view format,
                           double minimum, double maximum, std::size_t limit);
    QComboBox* addLongCombo(int id, int32_t& variable, std::string_view fieldName, const IntRangeSpec& spec,
                            std::size_t limit);
    QComboBox* addRealCombo(int id, double& variable, std::string_view fieldName, const RealRangeSpec& spec,
                            std::size_t limit);
    QComboBox* addChoiceCombo(int id, int16_t& variable, std::vector<std::string> texts);

    // ---- widgets attached to controls the caller has already added to model()
    void attach(QCheckBox* box, BoundCheckBox& control);
    void attach(QLineEdit* edit, BoundTextEdit& control);
    void attach(QLineEdit* edit, BoundRealEdit& control, std::size_t limit);
    void attach(QLineEdit* edit, BoundLongEdit& control);

    ValidatingDialog& model() { return model_; }
    int helpContext() const { return helpContext_; }

    // The dialog's own layout: the caller's content above the row of buttons.
    void setContentLayout(QLayout* layout);
    QDialogButtonBox* buttonBox() const { return buttons_; }
    QPushButton* okButton() const;

public slots:
    // OK: widgets to controls, then the model's checks; closes only when they all pass.
    void accept() override;
    void reject() override;
    void openHelp();

private:
    QButtonGroup* groupFor(const void* variable);
    ValidatingDialog model_;
    int helpContext_;
    QDialogButtonBox* buttons_;
    std::vector<std::function<void()>> pullers_;  // widget state → bound control, before OK
    std::map<const void*, QButtonGroup*> radioGroups_;
};

}  // namespace sonorell::ui
