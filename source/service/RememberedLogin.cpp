#include "RememberedLogin.h"

#include "platform/HubFolders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // The file holds one account name; anything bigger is not ours to parse.
    constexpr juce::int64 maxSaveFileBytes = 64 * 1024;

    std::optional<juce::String> readSaveFile (const juce::File& file)
    {
        if (! file.existsAsFile() || file.getSize() > maxSaveFileBytes)
            return std::nullopt;

        juce::FileInputStream in (file);

        if (! in.openedOk())
            return std::nullopt;

        return in.readEntireStreamAsString();
    }

    juce::String savedAccount (const juce::File& file)
    {
        if (auto text = readSaveFile (file))
            return juce::StringArray::fromLines (*text)[0].trim();

        return {};
    }

    bool isSavableAccount (const juce::String& account)
    {
        if (account.isEmpty())
            return false;

        // A line break would turn the rest of the account into a "password" line at the next start.
        for (auto p = account.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p < 0x20 || *p == 0x7f)
                return false;

        return true;
    }

    bool writeAll (int fd, const char* data, size_t size)
    {
        while (size > 0)
        {
            auto written = ::write (fd, data, size);

            if (written < 0 && errno == EINTR)
                continue;

            if (written <= 0)
                return false;

            data += written;
            size -= (size_t) written;
        }

        return true;
    }

    bool makeDataFolder (const juce::File& folder)
    {
        if (folder.isDirectory())
            return true;

        folder.getParentDirectory().createDirectory();
        return ::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0 || errno == EEXIST;
    }

    /** Writes "account CR LF" to a fresh 0600 file beside `file` and renames it over `file`,
        so the file is never readable by others, not even for a moment, and a crash leaves
        either the old or the new content.
    */
    bool writeAccountFile (const juce::File& file, const juce::String& account)
    {
        if (! makeDataFolder (file.getParentDirectory()))
            return false;

        auto pattern = file.getSiblingFile (".login.save.XXXXXX").getFullPathName();
        std::string path (pattern.toRawUTF8());

        auto fd = ::mkostemp (path.data(), O_CLOEXEC); // mode 0600, O_EXCL

        if (fd < 0)
            return false;

        auto content = account + "\r\n";
        auto written = writeAll (fd, content.toRawUTF8(), content.getNumBytesAsUTF8()) && ::fsync (fd) == 0;
        written = (::close (fd) == 0) && written;

        if (written && ::rename (path.c_str(), file.getFullPathName().toRawUTF8()) == 0)
            return true;

        ::unlink (path.c_str());
        return false;
    }

    // Files written by earlier versions were created with the default mode.
    void narrowMode (const juce::File& file)
    {
        auto path = file.getFullPathName().toRawUTF8();
        struct stat info {};

        if (::lstat (path, &info) == 0 && S_ISREG (info.st_mode) && (info.st_mode & 0077) != 0)
            ::chmod (path, 0600);
    }
}

juce::File loginSaveFile()
{
    return hubDataFolder().getChildFile ("login.save");
}

RememberedLogin loadRememberedLogin (SecretStore& store)
{
    RememberedLogin result;
    auto file = loginSaveFile();
    auto text = readSaveFile (file);

    if (! text.has_value())
        return result;

    auto lines = juce::StringArray::fromLines (*text);
    auto account = lines[0].trim();
    auto oldPassword = lines[1];

    if (account.isEmpty())
    {
        if (text->trim().isNotEmpty())
            file.deleteFile();

        return result;
    }

    if (oldPassword.isNotEmpty())
    {
        // Whether or not a store took it, the plaintext leaves the disk now.
        store.store (account, oldPassword);

        if (! writeAccountFile (file, account))
            file.deleteFile();

        result.password = oldPassword;
    }
    else
    {
        narrowMode (file);

        if (auto stored = store.lookup (account))
            result.password = *stored;
    }

    result.account = account;
    result.remembered = true;
    return result;
}

void saveRememberedLogin (SecretStore& store, const juce::String& account, const juce::String& password)
{
    auto file = loginSaveFile();
    auto name = account.trim();
    auto previous = savedAccount (file);

    if (! isSavableAccount (name) || ! writeAccountFile (file, name))
    {
        forgetRememberedLogin (store, name);
        return;
    }

    if (previous.isNotEmpty() && previous != name)
        store.remove (previous);

    if (password.isEmpty())
        store.remove (name);
    else
        store.store (name, password);
}

void forgetRememberedLogin (SecretStore& store, const juce::String& account)
{
    auto file = loginSaveFile();
    auto name = account.trim();
    auto previous = savedAccount (file);

    file.deleteFile();

    if (name.isNotEmpty())
        store.remove (name);

    if (previous.isNotEmpty() && previous != name)
        store.remove (previous);
}
