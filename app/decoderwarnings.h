// Notes the warnings an image decoder prints while it reads on this thread.
// Qt's JPEG reader reads a truncated or corrupt file "successfully" (the
// missing rows grey) and says so only through a warning on the message
// stream: this catches that warning so the window can tell the user.
#pragma once

#include <QString>
#include <QStringList>

class DecoderWarnings {
public:
    // Catches from now until destruction; messages of other threads and
    // every message (caught or not) still reach the previous handler.
    DecoderWarnings();
    ~DecoderWarnings();
    DecoderWarnings(const DecoderWarnings&) = delete;
    DecoderWarnings& operator=(const DecoderWarnings&) = delete;

    // The decoder said that data was missing or damaged.
    bool sawDamage() const;
    const QStringList& messages() const { return caught; }

private:
    QStringList caught;
};
