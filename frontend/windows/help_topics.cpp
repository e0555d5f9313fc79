/*
 * Builds the help texts in memory as lists of lines, one builder function per topic; nothing is
 * read from disk and nothing is cached, so each call makes its list afresh. A topic index picks
 * the builder in one place and the caption in a separate table, so the two have to stay in the
 * same order. The joined form of a topic goes through the list form and adds the caller's line
 * break after each line. An index outside 0 to 5 gives an empty result on every route, not an
 * error.
 */
#include "help_topics.h"

namespace orvalt::ui {
namespace {

// A QString and not a plain literal, because the texts are put together with +. C++ cannot add two
// character arrays, but with kQ as the first or second operand the chain is worked out from left
// to right with a QString on one side of each +.
const QString kQ = QStringLiteral("\"");

// Six spaces before each alternative; "or" between two of them.
QStringList alternatives(std::initializer_list<QString> items) {
    // For n items the result has 4n - 2 lines: the items, three lines for each of the n - 1
    // separators, and one closing empty line. Items A and B give the indented A, an empty line,
    // the indented "or", an empty line, the indented B and an empty line. With no items only the
    // closing line is left.
    QStringList lines;
    bool first = true;
    for (const QString &item : items) {
        // The separator goes in front of every item but the first, so no "or" is left hanging
        // after the last one.
        if (!first) lines << QString() << QString(24, ' ') + "or" << QString();
        lines << QString(6, ' ') + item;
        first = false;
    }
    // This line parts the list from the step that follows it. The callers rely on it and add no
    // empty line of their own after a list.
    lines << QString();
    return lines;
}

// In these lists a comma ends a line of the help text, while neighbouring literals without a comma
// are joined by the compiler into one long line that the text box wraps. A dropped comma therefore
// merges two lines, and an added one breaks a paragraph in two. Blanks at the start of a literal
// are the indentation the reader sees, as nothing indents the lines later.
QStringList whyOrvalt() {
    return {
        "General characteristic.",
        "",
        "Debugging tool designed to help shorten the development and maintenance cycle.",
        "",
        "Orvalt is intended for ",
        "       software developers and ",
        "       DBA ",
        "that use dynamic SQL in their code or have to read and analyze the SYSAUDIT records. "
        "Either way the statements they are dealing with are unformatted, often long and messy "
        "raw SQL strings. No carriage returns, no indents. No problem for RDBMS to parse and "
        "execute those, but quite uncomfortable for the human eye. Those strings usually require "
        "the manual formatting, which when repeated on the regular basis is annoying, time "
        "consuming, frustrating ...and can't be avoided.",
        "",
        "Until now! ",
        "",
        "Orvalt formats such a statement with a click of a button. It is completely independent "
        "from your development platform - whether you work in C, C++, VB, PowerBuilder, Delphi "
        "against Oracle, Sybase, Informix or other front and/or back end, it doesn't matter. "
        "Just cut and paste your SQL statement, click a button, and it will be instantly "
        "formatted with neat indents. Then paste it in the RDBMS front end utility: it will "
        "report a much more descriptive error.",
        "",
        "You can also call orvalt from your own code, for example to write formatted SQL "
        "statements into your log files, or to build a small batch utility that formats the "
        "SYSAUDIT records.",
        "",
        "A typical example of the problem: a SQL statement built by your program fails at run "
        "time. You copy it from the debugger into the RDBMS front end utility (e.g SQL*Plus, "
        "ISQL) and execute it there. The front end reports an error in line 1, because the "
        "whole statement is one line, so you have to format the statement by hand before you "
        "can even start looking for the error.",
        "",
    };
}

// An element that holds kQ is a whole + chain and runs up to the next comma. The paragraph that
// begins "If it is not" is one line made of nine operands, because neighbouring literals are
// joined before + is applied.
QStringList whatItDoes() {
    return {
        "What it does.",
        "",
        "1. The utility takes an unformatted SQL statement, parses it and looks for the key "
        "words select, from and where. It also recognizes the clauses order by, having, group "
        "by, delete, insert, update and union. Then it returns the same statement with the "
        "needed spaces and line breaks inserted.",
        "",
        "A formatted SQL statement, especially one with nested subselects, is much easier to "
        "understand than one long line.",
        "",
        "A statement with an error may come out formatted completely or only partly. In the "
        "formatted form the error is often visible at a glance.",
        "",
        "If it is not, paste the output into the RDBMS front end utility (SQL*Plus for ORACLE, "
        "ISQL for SYBASE) and run it. It will report a message like " +
            kQ + "The error in the line number such-and-such." + kQ +
            ", whereas the unformatted string only yields " + kQ +
            "An error in the line number one" + kQ + ".",
        "",
        "A partly formatted result (nicely indented lines followed by a block of unformatted "
        "characters) points at the error in the same way: it is in the unformatted part or "
        "just before it.",
        "",
        "The utility can be used interactively, or called directly from your own code.",
        "",
    };
}

// Put together step by step, not as one braced list, because steps 1, 2 and 5 insert the result of
// alternatives(). The step numbers are typed into the text, and steps 2 and 5 refer back to "step
// 1", so inserting or moving a step means renumbering by hand.
QStringList interactiveMode() {
    // The heading is the first line of the text itself. helpTopicCaption() holds its own copy of
    // these words, so a change here does not reach the topic list.
    QStringList lines{"Using orvalt in interactive mode.", ""};
    lines << "1. Copy the SQL statement to the Clipboard from your application (e.g. from your "
             "debugger). Then bring it into the input text box in one of these ways:"
          << "";
    // Streaming one QStringList into another appends its elements one by one: the six ways here
    // add 22 separate lines.
    lines << alternatives({
        "Put the cursor in the input text box and press Shift+Ins.",
        "Click the " + kQ + "Paste" + kQ + " button.",
        "Click the " + kQ + "File->Paste" + kQ + " menu.",
        "Click the " + kQ + "Paste, Format, Copy" + kQ + " button.",
        "Click the " + kQ + "File->Paste, Format, Copy" + kQ + " menu.",
        "Type the SQL statement.",
    });
    lines << "2. Format the SQL statement in one of these ways:"
          << "";
    // The last way holds only for a reader who chose "Paste, Format, Copy" in step 1, which
    // formats and copies in one go. Step 5 ends with the same kind of exception, so a change to
    // what that button does touches steps 1, 2 and 5 here and its description in buttons().
    lines << alternatives({
        "Hit the " + kQ + "Enter" + kQ + " key.",
        "Click the " + kQ + "Format" + kQ + " button.",
        "Click the " + kQ + "File->Format" + kQ + " menu.",
        "If you used " + kQ + "Paste, Format, Copy" + kQ +
            " (the button or the menu) in step 1, DO NOTHING: the statement is already "
            "formatted.",
    });
    lines << "3. The formatted SQL statement is shown in the output text box, completely or "
             "partly formatted, or a message is shown in the error text box."
          << "";
    lines << "4. If you can see the error in the output text box, or understand it from the "
             "message at the bottom of the window, go back to your development environment "
             "and fix it."
          << "";
    lines << "5. Copy the output to the Clipboard in one of these ways:"
          << "";
    lines << alternatives({
        "Select the text in the output text box and press Ctrl+Ins.",
        "Click the " + kQ + "Copy" + kQ + " button.",
        "Click the " + kQ + "File->Copy" + kQ + " menu.",
        "If you used " + kQ + "Paste, Format, Copy" + kQ +
            " in step 1, DO NOTHING: the output is already on the Clipboard.",
    });
    lines << "6. Paste the formatted SQL statement into the RDBMS front end utility (e.g. "
             "SQL*Plus for ORACLE, ISQL for SYBASE, an MS Access query window) and execute it. "
             "The error is reported with its line number and is easy to locate."
          << "";
    return lines;
}

// The calling interface follows the library's header: five arguments on
// every platform, lengths that do not count the terminating NUL, results 0,
// -1 and -2, and the entry exported as ORVALT.
QStringList callingInterface() {
    // Both samples pass the length of the whole buffer, not of the statement, because the result
    // overwrites the input and is usually longer. In Visual Basic the fixed-length string makes
    // Len(lsIn) 32767, the largest value a 16-bit short can hold. In PowerBuilder the added blanks
    // make the room: a statement of 200 characters gives a length of 1224. The samples are meant
    // to be copied out of the help window, so their line breaks and leading blanks are part of the
    // text. Keep parameter order and types alike in the prototypes and both declarations.
    return {
        "Calling orvalt.dll from your code.",
        "",
        "1. You can use orvalt from your code. The API is as follows: ",
        "",
        "16 bit API: ",
        "",
        "NOMANGLE short CCONV orvalt(char *pntr,short liSQLLen,char *pntrError,short "
        "liErrorLen,int liReserved);",
        "",
        "32 bit API: ",
        "",
        "NOMANGLE short CCONV ORVALT(char *pntr,short liSQLLen,char *pntrError,short "
        "liErrorLen,short liReserved);",
        "",
        "Parameters:",
        "      char *pntr - the memory buffer for the string to be formatted.",
        "      short liSQLLen - the length of the input memory buffer in characters, not "
        "counting the terminating NUL (the buffer holds at least liSQLLen + 1 bytes).",
        "      char *pntrError - the memory buffer for the error string.",
        "      short liErrorLen - the length of the error memory buffer in characters, not "
        "counting the terminating NUL (the buffer holds at least liErrorLen + 1 bytes).",
        "      int liReserved - reserved, set it to 0 (a short in the 32 bit API). It has no "
        "effect.",
        "Returns: ",
        "      return value: 0 - success, otherwise error or warning ",
        "      -1 - warning: the formatted string did not fit in liSQLLen characters and was "
        "truncated.",
        "      -2 - error: the string was not formatted; the input memory buffer is unchanged.",
        "Output: ",
        "      char *pntr - the memory buffer with formatted string.",
        "      char *pntrError - the memory buffer with the error string.",
        "Special notes: ",
        "      The formatted string is stored in the input memory buffer "
        "(i.e. the original string is overwritten.)",
        "      The error message (if any) is stored in the error memory buffer. ",
        "      It is the responsibility of the calling program to allocate enough memory for "
        "the buffers.",
        "      It is the responsibility of the calling program to pass the proper length of "
        "the buffers.",
        "      The fifth parameter has to be set to zero.",
        "      The function is exported by the name ORVALT, in capital letters.",
        "The program is residing in the orvalt16.dll (16-bit version) and in the orvalt32.dll "
        "(32-bit version)",
        "",
        "2. Two examples bellow shows how you can call it From Visual Basic and PowerBuilder. "
        "Both examples are related to the 32-bit platform. However you can use the similar code "
        "with the 16 bit DLL when working with 16 bit versions of Visual Basic and "
        "PowerBuilder.",
        "",
        "To use the sample code in your program, highlight the text and press the " + kQ + "Copy" +
            kQ + " button. The text will be copied to the Clipboard.",
        "",
        "3. To call it from Visual Basic do the following.",
        "",
        "3a. Create a new window. Add the command button, and three textboxes: txtIn, txtOut "
        "and txtErr. ",
        "",
        "3b. In the common module add the following declaration: ",
        "",
        "Declare Function orvalt Lib " + kQ + "orvalt32.dll" + kQ + " Alias " + kQ + "ORVALT" + kQ +
            "(ByVal lpIn As String, ByVal liLen As Integer, ByVal lpError As String, ByVal "
            "liErLen As Integer, ByVal liReserved As Integer) As Integer ",
        "",
        "3c. Add the following code to the command buton click event: ",
        "",
        "Dim lsIn As String * 32767",
        "Dim lsError As String * 1024",
        "Dim liRet As Integer",
        "Dim liLen As Integer",
        "",
        "   cmdFormat.Enabled = False",
        "   cmdAll.Enabled = False",
        "   cmdClear.Enabled = False",
        "",
        "   lsIn = txtIn.Text",
        "   liLen = Len(lsIn)",
        "   liRet = orvalt(lsIn, liLen, lsError, Len(lsError), 0)",
        "   txtOut.Text = lsIn",
        "   txtErr.Text = lsError",
        "   cmdFormat.Enabled = True",
        "   cmdAll.Enabled = True",
        "   cmdClear.Enabled = True",
        "",
        "4. To call it from PowerBuilder do the following.",
        "",
        "4a. Create a new window. Add the command button, and three textboxes: txtIn, txtOut "
        "and txtError. ",
        "",
        "4b. Add the following dll declaration under menu Declare->Local External Functions...",
        "",
        "FUNCTION int orvalt(ref string lsIn,int liSQLLen,ref string lsEr,int liErLen,int "
        "liReserved) LIBRARY " +
            kQ + "orvalt32.dll" + kQ + " ALIAS FOR " + kQ + "ORVALT" + kQ,
        "",
        "The directory where you store orvalt32.dll has to be on the path. If it is not, "
        "reference the full path.",
        "",
        "4c. Add the following code to the command buton click event: ",
        "",
        "String lsIn ",
        "String lsOut ",
        "String lsError ",
        "Integer liRet ",
        "Integer liInLen ",
        "Integer liErLen ",
        "",
        "// input parameters. in PB you have to allocate the memory explicitly. ",
        "   lsIn = txtIn.Text + Space(1024) ",
        "   liInLen = Len(lsIn) ",
        "",
        "   lsError=Space(256) ",
        "   liErLen = Len(lsError) ",
        "",
        "// now calling ",
        "   liRet = orvalt(lsIn, liInLen, lsError, liErLen, 0) ",
        "",
        "// now populating text boxes ",
        "   txtOut.Text = lsIn ",
        "   txtError.Text=lsError ",
        "",
        "4d. The line    lsIn = txtIn.Text + Space(1024)    is required in PowerBuilder, "
        "because the length of the lsIn is the length of the memory buffer that is allocated "
        "by PowerBuilder. Because the formatting inflates the SQL string, some extra memory "
        "(i.e. 1024 bytes) is required.",
        "",
        "",
    };
}

QStringList buttons() {
    // These two lists run in parallel: entry i of one belongs to entry i of the other. The loop is
    // bounded by the captions alone, so a caption added without its description would make it read
    // past the end of the second list.
    const QStringList captions{"Paste", "Format", "Copy", "Paste, Format, Copy", "Help", "Exit"};
    const QStringList descriptions{
        "Click this button to paste the Clipboard contents into the input text box. ",
        "Click this button to format the SQL statement from the input text box. "
        "The output will appear in the output text box. ",
        "Click this button to copy to the Clipboard the output text box contents. ",
        "Click this button to paste the Clipboard contents into the input text box, "
        "format the pasted SQL statement, and to copy to the Clipboard the formatted "
        "statement from output text box. ",
        "Click this button to read online help.",
        "Click this button to exit. ",
    };
    QStringList lines{"Buttons.", ""};
    for (int i = 0; i < captions.size(); ++i) {
        lines << QString::number(i + 1) + ". The " + kQ + captions[i] + kQ + " command button. "
              << "" << descriptions[i] << "";
    }
    return lines;
}

QStringList textBoxes() {
    // The buffer sizes named in the last paragraph are plain text and are not taken from a
    // constant, so they have to be edited by hand when the buffer changes.
    return {
        "Text boxes.",
        "",
        "1. The input text box is located in the top of the window. "
        "Put your unformatted text there. ",
        "",
        "2. The output text box is located in the middle of the window. "
        "The formatted statement appears there. This text box is read only.",
        "",
        "3. The error text box is located in the bottom of the window. "
        "The error message appears there. This text box is read only. ",
        "",
        "The message in the error text box is about a problem of orvalt itself, not about an "
        "error in your SQL statement: only the RDBMS front end utility can detect those. For "
        "example, orvalt reports there that the formatted statement would not fit in its "
        "memory buffer (4095 characters in this program, 32 kb in the 32 bit version).",
        "",
    };
}

}  // namespace

QString helpTopicCaption(int index) {
    // The array is sized by kHelpTopicCount. One caption too many fails to compile, but one too
    // few compiles and leaves a null pointer at the end, which shows up as an empty caption. The
    // order has to match the cases in helpTopicLines().
    static const char *const kCaptions[kHelpTopicCount] = {
        "Why Orvalt",
        "What it does.",
        "Using orvalt in interactive mode.",
        "Calling orvalt.dll from your code.",
        "Buttons",
        "Text boxes",
    };
    // The range is tested before the array is touched, so -1 or 6 gives a null QString and reads
    // nothing out of bounds.
    return index >= 0 && index < kHelpTopicCount ? QString::fromLatin1(kCaptions[index])
                                                 : QString();
}

QStringList helpTopicLines(int index) {
    // The cases are written out and do not follow kHelpTopicCount: a new topic needs a builder, a
    // case here, a caption and a higher count. Without the case it would have a caption but an
    // empty text.
    switch (index) {
        case 0:
            return whyOrvalt();
        case 1:
            return whatItDoes();
        case 2:
            return interactiveMode();
        case 3:
            return callingInterface();
        case 4:
            return buttons();
        case 5:
            return textBoxes();
        default:
            return {};
    }
}

QString helpTopicText(int index, const QString &crlf) {
    QString text;
    // The last line gets its break too, so the text ends with crlf. The lines "a" and "" with a
    // break of CR LF become "a", CR LF, CR LF. For an index out of range the loop does not run and
    // the text stays empty.
    for (const QString &line : helpTopicLines(index)) text += line + crlf;
    return text;
}

}  // namespace orvalt::ui
