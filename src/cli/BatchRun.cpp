#include "cli/BatchRun.h"

#include "app/Application.h"
#include "app/MainFrame.h"
#include "batch/BatchProcessor.h"
#include "common/ExitStatus.h"

int RunBatchFile(CApplication& app, CSystem& system, const std::string& path, bool person,
                 FILE* err, bool answered, const std::string& shownName) {
    const std::string shown = shownName.empty() ? path : shownName;
    CBatchProcessor processor(app, system);
    if (!person) {
        processor.maxRetries = 3;
        processor.abortWhenUnanswered = !answered;
    }
    processor.onSkippedLine = [&shown, err](int lineNumber, const std::string& line,
                                            const std::string& why) {
        std::fprintf(err, "%s:%d: %s: %s\n", shown.c_str(), lineNumber, why.c_str(), line.c_str());
    };
    processor.Run(path);
    if (!processor.Summary().opened)
        std::fprintf(err, "%s: the batch file could not be opened\n", shown.c_str());
    return processor.ExitStatus();
}
