/*
 * Counts Qt messages that begin with a prefix and passes the rest to the handler it replaced. The
 * state is file-wide, so only one counter can be active at a time.
 */
#include "messagecounter.h"

namespace {
QString countedPrefix;
int counted = 0;
QtMessageHandler passOn = nullptr;

void countOrPassOn(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(countedPrefix))
        ++counted;
    else if (passOn)
        passOn(type, context, message);
}
} // namespace

MessageCounter::MessageCounter(const QString &prefix)
{
    countedPrefix = prefix;
    counted = 0;
    previous = qInstallMessageHandler(countOrPassOn);
    // Without a previous handler, messages that do not match are dropped.
    passOn = previous;
}

MessageCounter::~MessageCounter()
{
    qInstallMessageHandler(previous);
}

int MessageCounter::count() const
{
    return counted;
}
