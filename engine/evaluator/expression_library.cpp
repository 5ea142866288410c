/*
 * Keeps the expression library in memory as groups of named formulas read from an INI-style
 * profile file, and turns the dialog's Add and Delete into changes to that file. load fills
 * groups_ from one IniFile::readAll: first the groups named by the group list section, then any
 * other section that still holds readable expressions. Whatever it could not read is counted in a
 * ReadReport, which damageMessage turns into text. Each group and expression keeps two forms of
 * its name: the key as the file spells it, used for every write, and the converted name that is
 * shown and compared with IniFile::sameName. store and remove send their changes in one IniFile
 * write and update groups_ only after that write succeeds. addToLibrary and deleteFromLibrary trim
 * the typed names, refuse or ask through showMessage, and then call store or remove.
 */
#include "evaluator/expression_library.h"

#include <algorithm>
#include <new>

#include "core/text_encoding.h"
#include "program/ini_file.h"
#include "program/services.h"

namespace sonorell {

namespace {

// Covers only the C0 controls and DEL. Bytes from 0x80 up are not control characters here, so
// UTF-8 lead and continuation bytes pass.
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Folds only A to Z. Every other byte, including those of UTF-8 sequences, is left as it is.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Sorted as a list box sorts: ignoring the case of ASCII letters, then by the bytes.
bool listOrder(const std::string& a, const std::string& b)
{
    const auto n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char x = lowerAscii(a[i]);
        const char y = lowerAscii(b[i]);
        // Folded bytes are compared as unsigned, so any byte of 0x80 or more sorts after every
        // ASCII letter.
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    // Equal up to the shorter length: the shorter sorts first, so "ab" comes before "ABC".
    if (a.size() != b.size()) return a.size() < b.size();
    // Same length and equal ignoring case: plain byte order breaks the tie so the order stays
    // strict. For example "AB" sorts before "ab" because 'A' is 0x41 and 'a' is 0x61.
    return a < b;
}

bool hasControl(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); });
}

// A formula as it is shown: control characters as blanks, at most 509 characters.
std::string shownFormula(std::string_view stored)
{
    std::string text = bytesToUtf8(stored);
    for (char& c : text)
        if (isControl(static_cast<unsigned char>(c))) c = ' ';
    return std::string(utf8Prefix(text, kExpressionMaxChars));
}

// A typed name: without the blanks around it, at most 29 characters.
std::string cutName(std::string_view typed)
{
    // The text is trimmed before the cut and again after it, because the cut can end on a blank.
    // For example, a name whose 29th character is a blank and whose 30th is a letter loses that
    // blank too.
    return trimLibraryName(utf8Prefix(trimLibraryName(typed), kLibraryNameMaxChars));
}

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Passed to every IniFile this file constructs.
constexpr std::string_view kLibraryKind = "an expression library";

}  // namespace

// ---------------------------------------------------------------- names and texts

std::string trimLibraryName(std::string_view text)
{
    constexpr std::string_view blanks = " \t";
    const auto first = text.find_first_not_of(blanks);
    // Empty or all blanks gives an empty result, which isValidLibraryName then rejects.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    // last cannot be npos here, since at least one non-blank was found.
    return std::string(text.substr(first, last - first + 1));
}

bool isValidLibraryName(std::string_view name)
{
    // Length is counted in UTF-8 characters, so a valid 29-character name can be longer than 29
    // bytes.
    if (name.empty() || utf8Length(name) > kLibraryNameMaxChars) return false;
    if (name.front() == '#') return false;
    // A byte-wise test is enough, because every forbidden character is ASCII and cannot occur
    // inside a UTF-8 sequence.
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == ']' || c == '[' || c == ';' || c == '=' || isControl(static_cast<unsigned char>(c));
    });
}

// Uses the file's own name comparison, so "group list" in any case is reserved as well.
bool isReservedGroupName(std::string_view name) { return IniFile::sameName(name, kGroupListSection); }

std::string cleanExpressionText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Printable ASCII is copied unchanged; this is the only path that keeps a character.
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (c >= 0x80) {
            // One blank for the whole character, so that positions stay those of the editor.
            const std::size_t length = utf8SequenceAt(text, i);
            // A length of 0 or 1, such as a stray continuation byte, advances one byte only, so
            // that byte becomes a blank of its own. For "é" (C3 A9) the length is 2: i skips A9,
            // and one blank is written.
            if (length > 1) i += length - 1;
            out += ' ';
        } else {
            // Controls and DEL become blanks, so a CR LF pair from the editor gives two blanks.
            // The result is therefore pure ASCII.
            out += ' ';
        }
    }
    return out;
}

// ---------------------------------------------------------------- the library

ExpressionLibrary::ExpressionLibrary(std::filesystem::path path) : path_(std::move(path)) {}

ExpressionLibrary::Group* ExpressionLibrary::group(std::string_view name)
{
    // Linear search in file order; the first case-insensitive match wins.
    for (Group& g : groups_)
        if (IniFile::sameName(g.name, name)) return &g;
    return nullptr;
}

const ExpressionLibrary::Group* ExpressionLibrary::group(std::string_view name) const
{
    // The non-const overload only reads groups_, so the const one reuses it.
    return const_cast<ExpressionLibrary*>(this)->group(name);
}

ExpressionLibrary::ReadReport ExpressionLibrary::load()
{
    ReadReport report;
    // Both are reset so that a repeated load starts from an empty, writable library.
    groups_.clear();
    writable_ = true;
    std::optional<IniFile::Contents> contents;
    try {
        contents = IniFile(path_, kLibraryKind).readAll();
    } catch (const std::bad_alloc&) {
    }
    // Running out of memory while reading is treated like an unreadable file.
    if (!contents) {
        report.readable = false;
        // From here on, store and remove refuse, so the unreadable file is never replaced.
        writable_ = false;
        return report;
    }
    // Lines the INI reader could not place start the damage count.
    report.damagedLines = contents->strayLines;

    // Only the first section of a name is read, as every lookup in the file does.
    std::vector<const IniFile::Section*> sections;
    for (const IniFile::Section& s : contents->sections) {
        const bool seen = std::any_of(sections.begin(), sections.end(),
                                      [&](const IniFile::Section* o) { return IniFile::sameName(o->name, s.name); });
        // Keeps only the first section of each name, ignoring case. The later duplicates are
        // neither read nor counted as damage.
        if (!seen) sections.push_back(&s);
    }
    auto sectionNamed = [&](std::string_view name) -> const IniFile::Section* {
        for (const IniFile::Section* s : sections)
            if (IniFile::sameName(s->name, name)) return s;
        return nullptr;
    };
    // Returns null for an empty key or one with control characters, which counts as damage. It
    // also returns null for a name already taken, which does not count.
    auto addGroup = [&](std::string_view key, bool listed) -> Group* {
        if (hasControl(key) || key.empty()) {
            ++report.damagedLines;
            return nullptr;
        }
        Group g;
        g.key = std::string(key);
        g.name = bytesToUtf8(key);
        g.listed = listed;
        if (group(g.name) != nullptr) return nullptr;  // the same name again: the first counts
        groups_.push_back(std::move(g));
        // The pointer is good only until the next push_back. Each caller uses it before any other
        // group is added.
        return &groups_.back();
    };
    auto readExpressions = [&](Group& g, const IniFile::Section& section) {
        for (const IniFile::Entry& e : section.entries) {
            // Empty keys and keys with control characters are counted and skipped.
            if (hasControl(e.key) || e.key.empty()) {
                ++report.damagedLines;
                continue;
            }
            const std::string name = bytesToUtf8(e.key);
            const bool seen = std::any_of(g.expressions.begin(), g.expressions.end(),
                                          [&](const Expression& x) { return IniFile::sameName(x.name, name); });
            // A repeated name keeps its first value without counting damage. key and value keep
            // the file's bytes; name holds the converted text.
            if (!seen) g.expressions.push_back(Expression{e.key, name, e.value});
        }
    };

    if (const IniFile::Section* list = sectionNamed(kGroupListSection)) {
        // Listed groups come first, in group-list order. A listed group without a section is still
        // a group, with no expressions.
        for (const IniFile::Entry& e : list->entries) addGroup(e.key, true);
    }
    // No group is added inside this loop, so iterating groups_ while readExpressions fills it is
    // sound.
    for (Group& g : groups_) {
        if (const IniFile::Section* s = sectionNamed(g.key)) readExpressions(g, *s);
    }
    // Sections with expressions that the group list lost are groups all the same.
    for (const IniFile::Section* s : sections) {
        // The group list itself is skipped, and so is an empty section, which does not make a
        // group.
        if (isReservedGroupName(s->name) || s->entries.empty()) continue;
        // A group already read from the list already has its expressions from the loop above.
        if (group(bytesToUtf8(s->name)) != nullptr) continue;
        if (hasControl(s->name) || s->name.empty()) {
            // A bad section name counts its header line and every entry as damaged: a section with
            // three keys adds 1 + 3 = 4.
            report.damagedLines += 1 + s->entries.size();
            continue;
        }
        Group* g = addGroup(s->name, false);
        if (g == nullptr) continue;
        readExpressions(*g, *s);
        if (g->expressions.empty()) {
            // If none of its entries could be read, the group is dropped again. pop_back removes
            // it because it was the last one pushed.
            groups_.pop_back();
        } else {
            ++report.unlistedGroups;
        }
    }
    return report;
}

std::string ExpressionLibrary::damageMessage(const ReadReport& report) const
{
    const std::string file = path_.string();
    // When the file is unreadable, that message alone is returned, and the other counts are not
    // mentioned.
    if (!report.readable)
        return "The expression library " + file +
               " cannot be read.  No expressions can be recalled from it, and it is not written until it "
               "can be read.";
    if (!report.damaged()) return {};
    std::string text = "The expression library " + file + " is damaged.  ";
    if (report.damagedLines > 0)
        text += std::to_string(report.damagedLines) +
                (report.damagedLines == 1 ? " line could not be read; it is kept in the file as it is.  "
                                          : " lines could not be read; they are kept in the file as they are.  ");
    if (report.unlistedGroups > 0)
        text += std::to_string(report.unlistedGroups) +
                (report.unlistedGroups == 1 ? " group was missing from the group list and is"
                                            : " groups were missing from the group list and are") +
                " listed again.  ";
    text += "Everything that could be read is listed.";
    return text;
}

std::vector<std::string> ExpressionLibrary::groupNames() const
{
    std::vector<std::string> names;
    for (const Group& g : groups_) names.push_back(g.name);
    // Sorted on every call; groups_ itself stays in file order.
    std::sort(names.begin(), names.end(), listOrder);
    return names;
}

std::vector<std::string> ExpressionLibrary::expressionNames(std::string_view groupName) const
{
    std::vector<std::string> names;
    if (const Group* g = group(groupName))
        for (const Expression& e : g->expressions) names.push_back(e.name);
    std::sort(names.begin(), names.end(), listOrder);
    return names;
}

std::optional<std::string> ExpressionLibrary::findGroup(std::string_view text) const
{
    // Returns the stored spelling, so callers pass it back to store and remove and hit the same
    // group.
    if (const Group* g = group(text)) return g->name;
    return std::nullopt;
}

std::optional<std::string> ExpressionLibrary::findExpression(std::string_view groupName, std::string_view name) const
{
    if (const Group* g = group(groupName))
        for (const Expression& e : g->expressions)
            if (IniFile::sameName(e.name, name)) return e.name;
    return std::nullopt;
}

std::optional<std::string> ExpressionLibrary::expression(std::string_view groupName, std::string_view name) const
{
    if (const Group* g = group(groupName))
        for (const Expression& e : g->expressions)
            if (IniFile::sameName(e.name, name)) return shownFormula(e.value);
    return std::nullopt;
}

bool ExpressionLibrary::store(std::string_view groupName, std::string_view name, std::string_view formula)
{
    if (!writable_) return false;
    try {
        Group* g = group(groupName);
        Expression* existing = nullptr;
        if (g != nullptr)
            for (Expression& e : g->expressions)
                if (IniFile::sameName(e.name, name)) existing = &e;
        const std::string groupKey = g != nullptr ? g->key : std::string(groupName);
        // An existing group or expression is written under the file's own spelling, so a name read
        // from single-byte text keeps its bytes. New names use the typed text.
        const std::string key = existing != nullptr ? existing->key : std::string(name);
        // Cleaning leaves only ASCII, so the 509-character cut is also a 509-byte cut.
        const std::string value(utf8Prefix(cleanExpressionText(formula), kExpressionMaxChars));

        std::vector<IniFile::Change> changes;
        // A group found only as an unlisted section also gets its group-list key (value "1").
        if (g == nullptr || !g->listed) changes.push_back({std::string(kGroupListSection), groupKey, "1"});
        changes.push_back({groupKey, key, value});
        // groups_ changes only after a successful write, so on false the memory still matches the
        // file.
        if (!IniFile(path_, kLibraryKind).write(changes)) return false;

        if (g == nullptr) {
            groups_.push_back(Group{groupKey, std::string(groupName), true, {}});
            g = &groups_.back();
        }
        g->listed = true;
        // The cached value is the cleaned and cut text, not the caller's formula.
        if (existing != nullptr) existing->value = value;
        else g->expressions.push_back(Expression{key, std::string(name), value});
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool ExpressionLibrary::remove(std::string_view groupName, std::string_view name)
{
    if (!writable_) return false;
    try {
        Group* g = group(groupName);
        if (g == nullptr) return false;
        const auto e = std::find_if(g->expressions.begin(), g->expressions.end(),
                                    [&](const Expression& x) { return IniFile::sameName(x.name, name); });
        if (e == g->expressions.end()) return false;
        std::vector<IniFile::Change> changes;
        // With the last expression, the whole section and the group's list key go, rather than
        // leaving an empty section.
        const bool last = g->expressions.size() == 1;
        if (last) {
            changes.push_back({g->key, std::nullopt, std::nullopt});
            changes.push_back({std::string(kGroupListSection), g->key, std::nullopt});
        } else {
            changes.push_back({g->key, e->key, std::nullopt});
        }
        if (!IniFile(path_, kLibraryKind).write(changes)) return false;
        if (last) {
            // The index comes from the pointer difference, since g points into groups_.
            groups_.erase(groups_.begin() + (g - groups_.data()));
        } else {
            // e is still valid, because the vector has not changed since find_if.
            g->expressions.erase(e);
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// ---------------------------------------------------------------- Add and Delete

namespace {

constexpr std::string_view kNameRule = "Names cannot contain ']', '[', ';', or '='.";

// Chooses one reason, in this order: a link refusal from IniFile, then an unreadable library, then
// a plain write failure.
void reportUnwritable(const ExpressionLibrary& library, std::string_view caption)
{
    const std::string file = library.path().string();
    // An empty refusal text falls through to the other two messages.
    if (const auto refusal = IniFile(library.path(), kLibraryKind).linkRefusal(); refusal && !refusal->empty())
        showMessage(caption, *refusal + "  Nothing was changed.");
    else if (!library.writable())
        showMessage(caption, "The expression library " + file +
                                 " cannot be read, so it is not written.  Nothing was changed.");
    else
        showMessage(caption, "The expression library " + file + " could not be written.  Nothing was changed.");
}

}  // namespace

LibraryEdit addToLibrary(ExpressionLibrary& library, std::string_view groupText, std::string_view nameText,
                         std::string_view formula)
{
    LibraryEdit edit;
    const std::string groupTyped = cutName(groupText);
    const std::string nameTyped = cutName(nameText);
    const std::optional<std::string> group = library.findGroup(groupTyped);
    // A name is looked up only within an existing group; with a new group, every name is new.
    const std::optional<std::string> name = group ? library.findExpression(*group, nameTyped) : std::nullopt;

    // A name that already exists, found ignoring case, is not validated again before it is
    // overwritten.
    if (!name && !isValidLibraryName(nameTyped)) {
        showMessage("Add", "Expression name is missing or invalid.  Please type in or select an expression name.  " +
                               std::string(kNameRule));
        return edit;
    }
    if (!group) {
        if (!isValidLibraryName(groupTyped)) {
            showMessage("Add Error", "Group name is missing or invalid.  Please type in or select a group name.  " +
                                         std::string(kNameRule));
            return edit;
        }
        if (isReservedGroupName(groupTyped)) {
            showMessage("Add Error", "Given group name is reserved for internal use only.  Please use a different name.");
            return edit;
        }
        // Checked before asking, so the user is not asked to confirm a group that cannot be
        // written.
        if (!library.writable()) {
            reportUnwritable(library, "Add");
            return edit;
        }
        if (showMessage("Add", "Create the new group " + inQuotes(groupTyped) + "?", MessageButtons::YesNo,
                        MessageIcon::Question) != Answer::Yes)
            return edit;
    } else if (name) {
        if (showMessage("Add", "Overwrite expression " + inQuotes(nameTyped) + " with the current one?",
                        MessageButtons::YesNo, MessageIcon::Question) != Answer::Yes)
            return edit;
    }

    edit.group = group.value_or(groupTyped);
    // Existing names keep their stored spelling: typing "BASS" for the group "Bass" stores under
    // "Bass".
    edit.name = name.value_or(nameTyped);
    if (!library.store(edit.group, edit.name, formula)) {
        reportUnwritable(library, "Add");
        return edit;
    }
    edit.done = true;
    edit.groupAdded = !group;
    edit.nameAdded = !name;
    return edit;
}

LibraryEdit deleteFromLibrary(ExpressionLibrary& library, std::string_view groupText, std::string_view nameText)
{
    LibraryEdit edit;
    // Typed names are trimmed and cut as in Add before the lookup.
    const std::optional<std::string> group = library.findGroup(cutName(groupText));
    const std::optional<std::string> name = group ? library.findExpression(*group, cutName(nameText)) : std::nullopt;
    if (!group || !name) {
        showMessage("Delete", "The specified Group/Expression does not exist.  Please select the correct names from "
                              "the lists.");
        return edit;
    }
    edit.group = *group;
    edit.name = *name;
    if (!library.remove(*group, *name)) {
        reportUnwritable(library, "Delete");
        return edit;
    }
    edit.done = true;
    // remove erases a group with its last expression, so a failed lookup here means the group
    // went.
    edit.groupRemoved = !library.findGroup(*group);
    return edit;
}

}  // namespace sonorell
