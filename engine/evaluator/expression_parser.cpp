// Compiling an expression: scanning, the token table and the operator-precedence parser
// that turns the text into a postfix list.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <new>
#include <string>

#include "evaluator/expression.h"

namespace sonorell {

namespace {

// A run of letters and digits is cut after ten characters. No table name is that long, so a longer
// run never matches and gives a syntax error.
constexpr std::size_t kMaxNameLength = 10;

// Its empty name means lookUp never returns it. It only supplies the kind and precedence for
// scanned numbers.
const TokenTableEntry kNumberEntry{"", TokenKind::Number, 0, Op::Push};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The kinds after which an operand is complete. They decide whether '-' is binary and catch two
// operands in a row.
bool endsOperand(TokenKind kind)
{
    return kind == TokenKind::Number || kind == TokenKind::Constant ||
           kind == TokenKind::Variable || kind == TokenKind::CloseParen;
}

// Converts the digits of a literal to the nearest double, whatever the process locale.
double toDouble(std::string_view digits)
{
    // Created once. Parsing in the C locale keeps '.' the decimal point even when the process
    // locale uses ','. If newlocale fails, the process locale is used instead.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // strtod needs a NUL-terminated string, and a string_view slice is not one.
    const std::string copy(digits);
    if (cLocale != static_cast<locale_t>(nullptr)) return strtod_l(copy.c_str(), nullptr, cLocale);
    return std::strtod(copy.c_str(), nullptr);
}

const TokenTableEntry* lookUp(std::string_view name)
{
    for (const TokenTableEntry& entry : tokenTable()) {
        if (!entry.name.empty() && entry.name == name) return &entry;
    }
    return nullptr;
}

struct Token {
    TokenKind kind = TokenKind::Invalid;
    uint16_t precedence = 0;
    Op op = Op::None;
    double value = 0.0;
};

// Scans one token starting at `pos` (white space already skipped) and moves `pos` past it.
Token scan(std::string_view text, std::size_t& pos)
{
    // The caller has skipped white space and checked that pos is inside the text.
    const char c = text[pos];
    auto digitAt = [&](std::size_t i) { return i < text.size() && isDigit(text[i]); };

    if (c == '+' || c == '-' || c == '*' || c == '/' || c == '%' || c == '^' || c == '(' ||
        c == ')') {
        // Each of these characters has a one-character table entry, so e is never null.
        const TokenTableEntry* e = lookUp(text.substr(pos, 1));
        ++pos;
        return {e->kind, e->precedence, e->op, 0.0};
    }
    if (isDigit(c) || c == '.') {
        std::size_t p = pos;
        if (isDigit(c)) {
            while (digitAt(p)) ++p;
            // Digits, then an optional fraction: "12." reads as 12.
            if (p < text.size() && text[p] == '.') {
                ++p;
                while (digitAt(p)) ++p;
            }
        } else if (digitAt(p + 1)) {
            ++p;
            while (digitAt(p)) ++p;
        } else {
            // A lone '.' is the number 0 and consumes nothing.
            return {TokenKind::Number, kNumberEntry.precedence, Op::Push, 0.0};
        }
        // An exponent is taken only when digits follow. In "2e" or "2e+", the 'e' is left for the
        // next scan.
        if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
            std::size_t q = p + 1;
            if (q < text.size() && (text[q] == '+' || text[q] == '-')) ++q;
            if (digitAt(q)) {
                while (digitAt(q)) ++q;
                p = q;
            }
        }
        const double value = toDouble(text.substr(pos, p - pos));
        pos = p;
        return {TokenKind::Number, kNumberEntry.precedence, Op::Push, value};
    }
    if (isLetter(c)) {
        std::size_t p = pos + 1;
        while (p < text.size() && p - pos < kMaxNameLength && (isLetter(text[p]) || isDigit(text[p])))
            ++p;
        const TokenTableEntry* e = lookUp(text.substr(pos, p - pos));
        pos = p;
        // An unknown name is still consumed, and an Invalid token is returned.
        if (e == nullptr) return {};
        return {e->kind, e->precedence, e->op, 0.0};
    }
    // Any other character is consumed and gives an Invalid token.
    ++pos;
    return {};
}

const char* opName(Op op)
{
    // The first entry with this operation and a name wins: Negate gives "neg". Push has only the
    // unnamed entry, so postfixText prints its number instead.
    for (const TokenTableEntry& entry : tokenTable()) {
        if (entry.op == op && !entry.name.empty()) {
            // Subtract's table entry is '-', which also names the scanned minus.
            return entry.name.data();
        }
    }
    return "?";
}

}  // namespace

const std::vector<TokenTableEntry>& tokenTable()
{
    // Precedences: + and - are 1, * / % are 2, unary neg is 3, ^ is 4, functions are 5. '-' is
    // scanned as Minus, and parse decides whether it is binary.
    static const std::vector<TokenTableEntry> table = {
        kNumberEntry,
        {"(", TokenKind::OpenParen, 0, Op::None},
        {")", TokenKind::CloseParen, 0, Op::None},
        {"+", TokenKind::Operator, 1, Op::Add},
        {"-", TokenKind::Minus, 1, Op::Subtract},
        {"/", TokenKind::Operator, 2, Op::Divide},
        {"*", TokenKind::Operator, 2, Op::Multiply},
        {"%", TokenKind::Operator, 2, Op::Remainder},
        {"^", TokenKind::Operator, 4, Op::Power},
        {"neg", TokenKind::Operator, 3, Op::Negate},
        {"n", TokenKind::Variable, 0, Op::VarN},
        {"t", TokenKind::Variable, 0, Op::VarT},
        {"f", TokenKind::Variable, 0, Op::VarF},
        {"N", TokenKind::Constant, 0, Op::ConstN},
        {"T", TokenKind::Constant, 0, Op::ConstT},
        {"pi", TokenKind::Constant, 0, Op::Pi},
        {"cos", TokenKind::Function, 5, Op::Cos},
        {"sin", TokenKind::Function, 5, Op::Sin},
        {"tan", TokenKind::Function, 5, Op::Tan},
        {"acos", TokenKind::Function, 5, Op::Acos},
        {"asin", TokenKind::Function, 5, Op::Asin},
        {"atan", TokenKind::Function, 5, Op::Atan},
        {"cosh", TokenKind::Function, 5, Op::Cosh},
        {"sinh", TokenKind::Function, 5, Op::Sinh},
        {"tanh", TokenKind::Function, 5, Op::Tanh},
        {"sqrt", TokenKind::Function, 5, Op::Sqrt},
        {"abs", TokenKind::Function, 5, Op::Abs},
        {"log", TokenKind::Function, 5, Op::Log},
        {"ln", TokenKind::Function, 5, Op::Ln},
        {"exp", TokenKind::Function, 5, Op::Exp},
        {"step", TokenKind::Function, 5, Op::Step},
        {"int", TokenKind::Function, 5, Op::Int},
        {"rand", TokenKind::Function, 5, Op::Rand},
        {"wave", TokenKind::Function, 5, Op::Wave},
        {"wave1", TokenKind::Function, 5, Op::Wave1},
        {"wave2", TokenKind::Function, 5, Op::Wave2},
        {"wave3", TokenKind::Function, 5, Op::Wave3},
        {"wave4", TokenKind::Function, 5, Op::Wave4},
        {"wave5", TokenKind::Function, 5, Op::Wave5},
    };
    return table;
}

std::string_view ExpressionProgram::errorText(int code)
{
    // Any code outside 1 to 15 gives the internal-error text.
    switch (code) {
    case 1: return "Syntax error";
    case 2: return "Missing operand";
    case 3: return "Missing operator";
    case 4: return "Unmatched ')'";
    case 5: return "Unmatched '('";
    case 6: return "Function needs '('";
    case 7: return "Eval: Divide by zero";
    case 8: return "Eval: General error";
    case 9: return "Eval: Internal stack error!";
    case 10: return "Eval: Overflow error";
    case 11: return "Eval: Underflow error";
    case 12: return "Destination range error";
    case 13: return "'wave?' does not exist";
    case 14: return "Stopped by user";
    case 15: return "Memory error";
    default: return "Internal - Unknown Error!";
    }
}

EvalError ExpressionProgram::fail(EvalError code, std::size_t position)
{
    // Drops any partial postfix code, so a failed parse leaves an empty program. The position is
    // where the failing token began, or the text length when the error is found at the end.
    code_.clear();
    code_.shrink_to_fit();
    error_ = code;
    errorPosition_ = static_cast<int32_t>(position);
    return code;
}

EvalError ExpressionProgram::parse(std::string_view text)
{
    code_.clear();
    code_.shrink_to_fit();
    error_ = EvalError::None;
    errorPosition_ = 0;
    tokenCount_ = 0;

    // Text after an embedded NUL is ignored, as if it were a C string.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
        text = text.substr(0, nul);

    // Starting as if just after '(' makes a leading '-' unary.
    TokenKind prev = TokenKind::OpenParen;
    std::vector<Instruction> stack;
    std::size_t pos = 0;
    std::size_t tokenStart = 0;

    auto toOutput = [&](const Instruction& ins) { code_.push_back(ins); };
    // Moves operators to the output while the top's precedence is at least `precedence`.
    auto popWhile = [&](uint16_t precedence) {
        // With >=, equal precedences pop, which gives left association: "8-2-1" outputs "8 2 - 1
        // -".
        while (!stack.empty() && stack.back().kind != TokenKind::OpenParen &&
               stack.back().precedence >= precedence) {
            toOutput(stack.back());
            stack.pop_back();
        }
    };

    try {
        for (;;) {
            while (pos < text.size() && isSpace(text[pos])) ++pos;
            if (pos >= text.size()) break;
            tokenStart = pos;
            Token tok = scan(text, pos);

            // A function must be followed by '(', with only blanks between, so "sin 1" fails at
            // the '1'.
            if (prev == TokenKind::Function && tok.kind != TokenKind::OpenParen)
                return fail(EvalError::FunctionNeedsParen, tokenStart);

            if (tok.kind == TokenKind::Minus) {
                if (prev == TokenKind::OpenParen || prev == TokenKind::Operator) {
                    tok.op = Op::Negate;  // unary: the neg entry's operation and precedence
                    tok.precedence = 3;
                } else if (prev == TokenKind::Minus) {
                    return fail(EvalError::Syntax, tokenStart);
                } else {
                    // Retyped as Operator, so the next token sees a binary operator before it.
                    tok.kind = TokenKind::Operator;
                    tok.precedence = 1;
                    tok.op = Op::Subtract;
                }
            }

            const Instruction ins{tok.kind, tok.precedence, tok.op, tok.value};
            switch (tok.kind) {
            case TokenKind::Number:
            case TokenKind::Constant:
            case TokenKind::Variable:
                ++tokenCount_;
                if (endsOperand(prev)) return fail(EvalError::MissingOperator, tokenStart);
                toOutput(ins);
                break;
            case TokenKind::Function:
            case TokenKind::Operator:
            case TokenKind::Minus:
                if (tok.kind == TokenKind::Function && endsOperand(prev))
                    return fail(EvalError::MissingOperator, tokenStart);
                // The same kind twice in a row, such as "2**3", is reported as a missing operand.
                if (tok.kind == prev) return fail(EvalError::MissingOperand, tokenStart);
                ++tokenCount_;
                // For "2*-3", unary neg (3) does not pop '*' (2), and the output is "2 3 neg *".
                popWhile(tok.precedence);
                stack.push_back(ins);
                break;
            case TokenKind::OpenParen:
                // An operand followed by '(', as in "2(3)", is reported as a missing operand.
                if (endsOperand(prev)) return fail(EvalError::MissingOperand, tokenStart);
                stack.push_back(ins);
                break;
            case TokenKind::CloseParen:
                // Empty parentheses, as in "()" or "sin()", are a syntax error.
                if (prev == TokenKind::OpenParen) return fail(EvalError::Syntax, tokenStart);
                while (!stack.empty() && stack.back().kind != TokenKind::OpenParen) {
                    toOutput(stack.back());
                    stack.pop_back();
                }
                if (stack.empty()) return fail(EvalError::UnmatchedClose, tokenStart);
                // Only the '(' is discarded. A function before it stays on the stack until a later
                // token or the end pops it: "sin(1)+2" outputs "1 sin 2 +".
                stack.pop_back();
                break;
            case TokenKind::Invalid:
                return fail(EvalError::Syntax, tokenStart);
            }
            prev = tok.kind;
        }

        // Empty text, or text ending in an operator, function or '(', lacks an operand: "" and
        // "2+" both fail here.
        if (!endsOperand(prev)) return fail(EvalError::MissingOperand, text.size());
        while (!stack.empty() && stack.back().kind != TokenKind::OpenParen) {
            toOutput(stack.back());
            stack.pop_back();
        }
        // A '(' still on the stack was never closed: "(2+3" fails here at the text length.
        if (!stack.empty()) return fail(EvalError::UnmatchedOpen, text.size());
    } catch (const std::bad_alloc&) {
        return fail(EvalError::Memory, tokenStart);
    }
    return EvalError::None;
}

std::string ExpressionProgram::postfixText() const
{
    std::string out;
    for (const Instruction& ins : code_) {
        if (!out.empty()) out += ' ';
        if (ins.op == Op::Push) {
            char buf[32];
            // Up to 15 significant digits, so 0.1 prints as "0.1".
            std::snprintf(buf, sizeof buf, "%.15g", ins.value);
            out += buf;
        } else {
            out += opName(ins.op);
        }
    }
    return out;
}

}  // namespace sonorell
