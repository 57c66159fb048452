#pragma once
// A print panel that answers as the test says and remembers what it was shown.

#include "Printing/PrintPanel.h"

class ScriptedPanel final : public PrintPanel {
public:
    std::optional<PrintPanelResult> run(const PrintPanelRequest &request) override
    {
        ++shown;
        lastRequest = request;
        if (request.canvas)
            shownLayout = PrintLayout{request.canvas->autoRotate, request.canvas->scaleToFit, request.canvas->fillPaper,
                                      request.canvas->scaleFactor, request.canvas->copiesPerPage};
        if (cancel)
            return std::nullopt;
        PrintPanelResult result;
        result.printer = choosePrinter.isEmpty() ? request.printer : choosePrinter;
        result.paperName = choosePaper.isEmpty() ? request.paperName : choosePaper;
        result.options = request.options;
        for (const auto &[k, v] : extraOptions)
            setPrintOption(result.options, k, v);
        result.layout = answerLayout.value_or(shownLayout);
        return result;
    }

    bool cancel = false;
    QString choosePrinter;                  // empty: the printer it was shown
    QString choosePaper;                    // empty: the paper it was shown (a driver paper name)
    PrintOptions extraOptions;              // set on top of the options it was shown
    std::optional<PrintLayout> answerLayout; // absent: the layout it was shown
    int shown = 0;
    PrintPanelRequest lastRequest;
    PrintLayout shownLayout;
};
