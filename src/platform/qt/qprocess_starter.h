#pragma once

#include "platform/process_starter.h"

// QProcess with an argument list; output goes nowhere.
class QProcessStarter final : public ProcessStarter {
public:
    QCoro::Task<Outcome> run(QString program, QStringList arguments,
                             std::chrono::milliseconds limit) override;
};
