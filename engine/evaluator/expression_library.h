#pragma once
// The expression library: formulas kept under a group name and an expression name in the
// profile file express.eqx, beside sonorell.ini. Section "Group List" holds one key per
// group (value "1"); each group has a section of its own, one key per expression, the
// formula as its value.
//
// The file is read as a whole when the Evaluator opens (load) and written on every Add and
// Delete, each as one replacement of the file (a temporary file renamed over it), so that
// a crash never leaves half a library. A damaged file is read as far as it can be: what is
// readable is listed, lines that are not are kept in the file untouched by later writes,
// and the report says what was wrong. A file that exists but cannot be read at all is
// never written.
//
// Names are compared as the profile file compares them, ignoring the case of ASCII
// letters. Names and formulas are UTF-8 here; a file written by a program that used a
// single-byte character set reads with those bytes taken as Windows-1252, and a name read
// that way keeps its original bytes in the file when it is written back or deleted.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonorell {

inline constexpr std::string_view kGroupListSection = "Group List";
inline constexpr std::string_view kLibraryFileName = "express.eqx";
// Group and expression names: at most 29 characters (a field of 30 with its terminator).
inline constexpr std::size_t kLibraryNameLimit = 30;
inline constexpr std::size_t kLibraryNameMaxChars = kLibraryNameLimit - 1;
// A formula: at most 509 characters (a buffer of 510 bytes with its terminator).
inline constexpr std::size_t kExpressionBufferSize = 510;
inline constexpr std::size_t kExpressionMaxChars = kExpressionBufferSize - 1;

// A name as typed, without the blanks around it (the file would drop them).
std::string trimLibraryName(std::string_view text);
// Whether a name may be written: 1 to 29 characters, none of ']' '[' ';' '=' nor a control
// character, and not starting with '#' (the file would read that line as a comment).
bool isValidLibraryName(std::string_view name);
// "Group List" in any case: the section that lists the groups.
bool isReservedGroupName(std::string_view name);
// The formula as it is stored: every control character and every character outside ASCII
// becomes one blank, so that line breaks typed in the editor become blanks.
std::string cleanExpressionText(std::string_view text);

class ExpressionLibrary {
public:
    explicit ExpressionLibrary(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }

    // What reading the file found.
    struct ReadReport {
        bool readable = true;            // false: the file exists but cannot be read
        std::size_t damagedLines = 0;    // lines that could not be read as a group or an expression
        std::size_t unlistedGroups = 0;  // groups with expressions that "Group List" did not name
        bool damaged() const { return !readable || damagedLines > 0 || unlistedGroups > 0; }
    };

    // Reads the whole file. A missing file is an empty library.
    ReadReport load();
    // The message for a report ("" when nothing was wrong).
    std::string damageMessage(const ReadReport& report) const;

    // Names in the form they are shown, each list in the order of a sorted list box
    // (ignoring case).
    std::vector<std::string> groupNames() const;
    std::vector<std::string> expressionNames(std::string_view group) const;
    // The spelling of the group, or of the expression of a group, that the text names
    // (ignoring case); nullopt when there is none.
    std::optional<std::string> findGroup(std::string_view text) const;
    std::optional<std::string> findExpression(std::string_view group, std::string_view name) const;
    // The formula (control characters as blanks, at most 509 characters).
    std::optional<std::string> expression(std::string_view group, std::string_view name) const;

    // Stores the formula (cleaned) under the name, adding the group to "Group List" when it
    // is not there yet. Removes an expression, and with its last one the group's section and
    // its "Group List" key. Each is one replacement of the file; false when the file could
    // not be written (the library and the file are then as they were).
    bool store(std::string_view group, std::string_view name, std::string_view formula);
    bool remove(std::string_view group, std::string_view name);
    // False when load found a file that cannot be read: it is then never written.
    bool writable() const { return writable_; }

private:
    struct Expression {
        std::string key;    // as the file spells it
        std::string name;   // as it is shown
        std::string value;  // as the file holds it
    };
    struct Group {
        std::string key;  // as the file spells it (the "Group List" key, else the section name)
        std::string name;
        bool listed = false;  // "Group List" names it
        std::vector<Expression> expressions;
    };
    Group* group(std::string_view name);
    const Group* group(std::string_view name) const;

    std::filesystem::path path_;
    std::vector<Group> groups_;
    bool writable_ = true;
};

// ---------------------------------------------------------------- the dialog's Add and Delete
// What an Add or a Delete came to, for the dialog's lists.
struct LibraryEdit {
    bool done = false;          // the file was changed
    bool groupAdded = false;    // the group is new in the group list
    bool nameAdded = false;     // the name is new in the group
    bool groupRemoved = false;  // the group went with its last expression
    std::string group;          // the names as the lists show them
    std::string name;
};

// Add: the typed group and expression names (at most 29 characters of each are taken) and
// the formula. A new name or group is checked first; a new group is confirmed ("Create the
// new group ...?"), an existing expression is overwritten only when confirmed. Refusals,
// questions and a failed write go through showMessage.
LibraryEdit addToLibrary(ExpressionLibrary& library, std::string_view groupText, std::string_view nameText,
                         std::string_view formula);
// Delete: both names must exist ("The specified Group/Expression does not exist. ...");
// there is no confirmation.
LibraryEdit deleteFromLibrary(ExpressionLibrary& library, std::string_view groupText, std::string_view nameText);

}  // namespace sonorell
