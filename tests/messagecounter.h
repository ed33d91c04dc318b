#pragma once

#include <QString>
#include <QtGlobal>

// Counts the debug messages that begin with a text, while it lives, and keeps them out of
// the test log (others pass on unchanged). One at a time.
class MessageCounter
{
public:
    explicit MessageCounter(const QString &prefix);
    ~MessageCounter();
    MessageCounter(const MessageCounter &) = delete;
    MessageCounter &operator=(const MessageCounter &) = delete;

    int count() const;

private:
    QtMessageHandler previous;
};
