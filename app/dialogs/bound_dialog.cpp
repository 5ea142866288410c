/*
 * Implements BoundDialog, a Qt dialog whose widgets mirror controls kept in its model_. Each add
 * method creates a widget, registers a bound control in model_, copies the control's first state
 * into the widget and stores a puller lambda that copies the widget's state back into the control.
 * On OK, accept() runs every puller and then asks model_.ok() to check the controls, and the
 * dialog closes only when that reports Ok. Radio buttons bound to the same variable share one
 * QButtonGroup, found by the variable's address.
 */
#include "dialogs/bound_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

#include "dialogs/message_box.h"
#include "help/help_window.h"

namespace sonorell::ui {

namespace {

std::string text8(const QString& text) { return text.toStdString(); }

QStringList toList(const std::vector<std::string>& items)
{
    QStringList list;
    list.reserve(static_cast<qsizetype>(items.size()));
    for (const std::string& item : items) list << QString::fromStdString(item);
    return list;
}

// An editable combo box as the prompts use it: no completion (typing 1 must not become
// 10), and a typed entry never joins the list.
void makeEditable(QComboBox* combo)
{
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
}

// Fills a combo box from a bound combo: the list, then the selected entry or the text.
template <class Control>
void fillCombo(QComboBox* combo, const Control& control)
{
    combo->addItems(toList(control.items));
    // A negative selectedIndex means no list entry is chosen: the index is cleared to -1 and the
    // control's text is shown in the edit field instead.
    if (control.selectedIndex >= 0) {
        combo->setCurrentIndex(control.selectedIndex);
    } else {
        combo->setCurrentIndex(-1);
        combo->setEditText(QString::fromStdString(control.text));
    }
}

}  // namespace

// ---------------------------------------------------------------- ids and limits

QString controlName(int id) { return QStringLiteral("id%1").arg(id); }

void setControlId(QWidget* widget, int id)
{
    // The object name is "id" followed by the number, so id 101 becomes "id101"; a null widget is
    // ignored.
    if (widget) widget->setObjectName(controlName(id));
}

// A nonzero limit allows limit - 1 typed characters, so 8 allows 7; a limit of 0 sets no practical
// limit. shownLength_ starts at the text already in the edit.
TypingLimit::TypingLimit(QLineEdit* edit, std::size_t limit)
    : QValidator(edit), maxTyped_(limit > 0 ? static_cast<int>(limit) - 1 : INT32_MAX),
      shownLength_(static_cast<int>(edit->text().size()))
{
    connect(edit, &QLineEdit::textChanged, this,
            [this](const QString& text) { shownLength_ = static_cast<int>(text.size()); });
}

QValidator::State TypingLimit::validate(QString& input, int&) const
{
    const int length = static_cast<int>(input.size());
    // A text is accepted while it is within the limit or no longer than the text last shown. A
    // longer text the program put in can therefore be shortened, and since every change updates
    // shownLength_, it can never grow back past its new length.
    return (length <= maxTyped_ || length <= shownLength_) ? Acceptable : Invalid;
}

void limitTyping(QLineEdit* edit, std::size_t limit)
{
    // The validator is created with the edit as its parent, so the edit owns it.
    if (edit) edit->setValidator(new TypingLimit(edit, limit));
}

void limitTyping(QComboBox* combo, std::size_t limit)
{
    // Only an editable combo box has a line edit; a non-editable one is left alone.
    if (combo && combo->lineEdit()) limitTyping(combo->lineEdit(), limit);
}

// ---------------------------------------------------------------- the dialog

BoundDialog::BoundDialog(QWidget* parent, const QString& caption, int helpContext)
    : QDialog(parent), model_(caption.toStdString(), helpContext), helpContext_(helpContext),
      buttons_(new QDialogButtonBox(this))
{
    setWindowTitle(caption);
    setModal(true);
    QPushButton* ok = buttons_->addButton(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral("OK"));
    // OK is the default button, so Enter accepts; a Help button is added only for a nonzero help
    // context.
    ok->setDefault(true);
    setControlId(ok, control_id::Ok);
    QPushButton* cancel = buttons_->addButton(QDialogButtonBox::Cancel);
    cancel->setText(QStringLiteral("Cancel"));
    setControlId(cancel, control_id::Cancel);
    if (helpContext_ != 0) {
        QPushButton* help = buttons_->addButton(QDialogButtonBox::Help);
        help->setText(QStringLiteral("Help"));
        setControlId(help, control_id::Help);
        connect(buttons_, &QDialogButtonBox::helpRequested, this, &BoundDialog::openHelp);
    }
    // accepted and rejected go to this class's accept and reject, so OK runs the pullers and
    // checks before the dialog closes.
    connect(buttons_, &QDialogButtonBox::accepted, this, &BoundDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &BoundDialog::reject);
}

BoundDialog::~BoundDialog() = default;

void BoundDialog::setContentLayout(QLayout* content)
{
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(content);
    outer->addSpacing(6);
    outer->addWidget(buttons_);
    // SetFixedSize sizes the dialog to its content and buttons, which sit beneath a 6-pixel gap.
    outer->setSizeConstraint(QLayout::SetFixedSize);
}

QPushButton* BoundDialog::okButton() const { return buttons_->button(QDialogButtonBox::Ok); }

// Buttons bound to the same int16_t share one group and so are exclusive with each other; each
// group is created on first use and owned by the dialog.
QButtonGroup* BoundDialog::groupFor(const void* variable)
{
    auto it = radioGroups_.find(variable);
    if (it != radioGroups_.end()) return it->second;
    auto* group = new QButtonGroup(this);
    radioGroups_.emplace(variable, group);
    return group;
}

QCheckBox* BoundDialog::addCheckBox(int id, const QString& text, bool& variable, bool enabled)
{
    auto* box = new QCheckBox(text, this);
    setControlId(box, id);
    attach(box, model_.add<BoundCheckBox>(variable, enabled));
    return box;
}

QRadioButton* BoundDialog::addRadioButton(int id, const QString& text, int16_t& variable, int16_t value,
                                          bool enabled)
{
    auto& control = model_.add<BoundRadioButton>(variable, value, enabled);
    auto* button = new QRadioButton(text, this);
    setControlId(button, id);
    groupFor(&variable)->addButton(button);
    // The widget starts from the control's selected and enabled state; its puller later writes the
    // checked state back into selected.
    button->setChecked(control.selected);
    button->setEnabled(control.enabled);
    pullers_.push_back([button, &control] { control.selected = button->isChecked(); });
    return button;
}

QLineEdit* BoundDialog::addTextEdit(int id, std::string& variable, std::size_t limit)
{
    auto* edit = new QLineEdit(this);
    setControlId(edit, id);
    attach(edit, model_.add<BoundTextEdit>(variable, limit));
    return edit;
}

QLineEdit* BoundDialog::addRealEdit(int id, double& variable, std::string_view fieldName, std::string_view format,
                                    double minimum, double maximum, std::size_t limit)
{
    auto* edit = new QLineEdit(this);
    setControlId(edit, id);
    attach(edit, model_.add<BoundRealEdit>(variable, fieldName, format, minimum, maximum, limit), limit);
    return edit;
}

QComboBox* BoundDialog::addLongCombo(int id, int32_t& variable, std::string_view fieldName,
                                     const IntRangeSpec& spec, std::size_t limit)
{
    auto& control = model_.add<BoundLongCombo>(variable, fieldName, spec, limit);
    auto* combo = new QComboBox(this);
    setControlId(combo, id);
    makeEditable(combo);
    fillCombo(combo, control);
    limitTyping(combo, limit);
    // The combo puller copies only the text; turning it into a number and checking it against the
    // range is left to model_.ok().
    pullers_.push_back([combo, &control] { control.text = text8(combo->currentText()); });
    return combo;
}

QComboBox* BoundDialog::addRealCombo(int id, double& variable, std::string_view fieldName,
                                     const RealRangeSpec& spec, std::size_t limit)
{
    auto& control = model_.add<BoundRealCombo>(variable, fieldName, spec, limit);
    auto* combo = new QComboBox(this);
    setControlId(combo, id);
    makeEditable(combo);
    fillCombo(combo, control);
    limitTyping(combo, limit);
    pullers_.push_back([combo, &control] { control.text = text8(combo->currentText()); });
    return combo;
}

QComboBox* BoundDialog::addChoiceCombo(int id, int16_t& variable, std::vector<std::string> texts)
{
    auto& control = model_.add<BoundChoiceCombo>(variable, std::move(texts));
    auto* combo = new QComboBox(this);
    setControlId(combo, id);
    combo->addItems(toList(control.items));
    combo->setCurrentIndex(control.selectedIndex);
    // An index of -1, meaning nothing chosen, is stored as 0.
    pullers_.push_back([combo, &control] { control.selectedIndex = std::max(0, combo->currentIndex()); });
    return combo;
}

void BoundDialog::attach(QCheckBox* box, BoundCheckBox& control)
{
    box->setChecked(control.checked);
    box->setEnabled(control.enabled);
    pullers_.push_back([box, &control] { control.checked = box->isChecked(); });
}

void BoundDialog::attach(QLineEdit* edit, BoundTextEdit& control)
{
    edit->setText(QString::fromStdString(control.text));
    limitTyping(edit, control.limit());
    pullers_.push_back([edit, &control] { control.type(text8(edit->text())); });
}

void BoundDialog::attach(QLineEdit* edit, BoundRealEdit& control, std::size_t limit)
{
    edit->setText(QString::fromStdString(control.text));
    limitTyping(edit, limit);
    // The edit already keeps typing within the limit; a longer text the program put
    // there (a value printed with more digits) is checked as it stands.
    pullers_.push_back([edit, &control] { control.text = text8(edit->text()); });
}

void BoundDialog::attach(QLineEdit* edit, BoundLongEdit& control)
{
    edit->setText(QString::fromStdString(control.text));
    limitTyping(edit, control.limit());
    pullers_.push_back([edit, &control] { control.text = text8(edit->text()); });
}

void BoundDialog::accept()
{
    // Every puller runs first so the checks see what the widgets show now. When model_.ok() does
    // not report Ok, the dialog stays open with the entries as typed.
    for (auto& pull : pullers_) pull();
    // The checks report through the program's message sink; a dialog run before one is
    // installed still shows its messages.
    std::optional<ScopedMessageSink> fallback;
    // The fallback sink lives only until accept returns.
    if (!services().messages) fallback.emplace();
    if (model_.ok() == DialogResult::Ok) QDialog::accept();
}

void BoundDialog::reject()
{
    // The model is told about the cancel before the dialog closes.
    model_.cancel();
    QDialog::reject();
}

void BoundDialog::openHelp()
{
    if (helpContext_ != 0) showHelp(helpContext_);
}

}  // namespace sonorell::ui
