#include "HubLog.h"

#include "platform/HubFolders.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

namespace
{
    constexpr int maxMessageChars = 4000;

    struct LogTarget
    {
        std::mutex lock;
        juce::File file;
        bool chosen = false;
    };

    LogTarget& logTarget()
    {
        static LogTarget target;
        return target;
    }

    int openForAppend (const juce::File& file)
    {
        // O_NOFOLLOW: never write through a link planted where the log should be. 0600
        // because replies may name the user's products and account.
        return ::open (file.getFullPathName().toRawUTF8(),
                       O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                       0600);
    }

    juce::File chooseLogFile()
    {
        auto preferred = requestLogFile();
        preferred.getParentDirectory().createDirectory();

        auto fd = openForAppend (preferred);

        if (fd >= 0)
        {
            ::close (fd);
            return preferred;
        }

        // The private temporary folder, never the shared one, where others could read or
        // pre-create the file. Without one there is no log, which the log tolerates.
        auto temp = hubTempFolder();
        return temp == juce::File() ? juce::File() : temp.getChildFile (currentPlatform().fallbackLogName);
    }

    juce::File chosenFile (LogTarget& target)
    {
        if (! target.chosen)
        {
            target.file = chooseLogFile();
            target.chosen = true;
        }

        return target.file;
    }

    // A reply text may hold line breaks; written raw they would forge extra log lines.
    // Works on the UTF-8 bytes: every control character is one byte below 0x20 (or 0x7f),
    // and no byte of a multi-byte sequence is.
    std::string oneLine (const juce::String& text)
    {
        static const char hexDigits[] = "0123456789abcdef";
        std::string line;
        line.reserve (text.getNumBytesAsUTF8() + 16);
        int count = 0;

        for (auto* p = text.toRawUTF8(); *p != 0; ++p)
        {
            auto byte = (unsigned char) *p;
            bool startsCharacter = (byte & 0xc0) != 0x80;

            if (startsCharacter && count++ == maxMessageChars)
            {
                line += "\xe2\x80\xa6"; // ellipsis
                break;
            }

            if (byte == '\n')
                line += "\\n";
            else if (byte == '\r')
                line += "\\r";
            else if ((byte < 0x20 && byte != '\t') || byte == 0x7f)
                line += std::string ("\\u00") + hexDigits[byte >> 4] + hexDigits[byte & 15];
            else
                line += (char) byte;
        }

        return line;
    }

    void appendAll (int fd, const char* data, size_t size)
    {
        while (size > 0)
        {
            auto written = ::write (fd, data, size);

            if (written < 0 && errno == EINTR)
                continue;

            if (written <= 0)
                return;

            data += written;
            size -= (size_t) written;
        }
    }
}

void hubLog (const juce::String& text)
{
    auto line = juce::Time::getCurrentTime().toString (true, true, true, false).toStdString()
                + "  " + oneLine (text) + "\r\n";

    auto& target = logTarget();
    const std::lock_guard<std::mutex> guard (target.lock);

    auto fd = openForAppend (chosenFile (target));

    if (fd < 0)
        return;

    // One write per line on an O_APPEND descriptor keeps lines whole even across processes.
    appendAll (fd, line.data(), line.size());
    ::close (fd);
}

juce::File hubLogFile()
{
    auto& target = logTarget();
    const std::lock_guard<std::mutex> guard (target.lock);
    return chosenFile (target);
}

namespace hublogdetail
{
    void forgetLogFileForTests()
    {
        auto& target = logTarget();
        const std::lock_guard<std::mutex> guard (target.lock);
        target.chosen = false;
        target.file = juce::File();
    }
}
