/*
 * Downloads one URL into a file and checks it on the way. downloadFile rejects schemes other than
 * http and https, empties the destination and hands an open stream to runTransfers. runTransfers
 * drives one Transfer through repeated attempts on a single curl easy handle; it waits out pauses,
 * follows redirects that isFollowableRedirect allows, and resumes broken connections with range
 * requests. Transfer keeps the byte count, the announced total and the running SHA-256 across
 * attempts; perform resets only per-attempt state. After the loop the length and hash are compared
 * with what the request expects, and any outcome other than ok deletes the file.
 */
#include "FileDownload.h"

#include "CurlGlobal.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <limits>

namespace
{
    using Outcome = FileDownloadResult::Outcome;

    // The count covers the whole download, not each hop: the sixth redirect is refused because
    // ++redirects then exceeds 5.
    constexpr int maxRedirects = 5;

    /** SHA-256 over the bytes in the file; OpenSSL uses the CPU's SHA instructions where there are any. */
    class Sha256
    {
    public:
        Sha256() : context (EVP_MD_CTX_new()) { reset(); }
        ~Sha256() { EVP_MD_CTX_free (context); }

        void reset() { EVP_DigestInit_ex (context, EVP_sha256(), nullptr); }
        void update (const void* data, size_t size) { EVP_DigestUpdate (context, data, size); }

        // Finalises the digest, so it must come after the last update and before any further use
        // without reset; runTransfers calls it once, after the final attempt. Group size 0 gives
        // hex without separators, lowercased to match expectedSha256's format.
        juce::String hex()
        {
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned int length = 0;
            EVP_DigestFinal_ex (context, digest, &length);
            return juce::String::toHexString (digest, (int) length, 0).toLowerCase();
        }

    private:
        EVP_MD_CTX* context;
        JUCE_DECLARE_NON_COPYABLE (Sha256)
    };

    // Every part is lowercased, so two origins compare equal regardless of letter case; a part
    // curl cannot give comes back empty.
    juce::String urlPart (CURLU* handle, CURLUPart part, unsigned int flags = 0)
    {
        char* value = nullptr;
        if (curl_url_get (handle, part, &value, flags) != CURLUE_OK)
            return {};
        juce::String text (value);
        curl_free (value);
        return text.toLowerCase();
    }

    /** Scheme, host and port (defaults filled in), or empty for an address curl can't read. */
    juce::String originOf (const juce::String& address)
    {
        auto* handle = curl_url();
        juce::String origin;

        if (curl_url_set (handle, CURLUPART_URL, address.toRawUTF8(), 0) == CURLUE_OK)
            origin = urlPart (handle, CURLUPART_SCHEME) + "://" + urlPart (handle, CURLUPART_HOST) + ":"
                   + urlPart (handle, CURLUPART_PORT, CURLU_DEFAULT_PORT);

        curl_url_cleanup (handle);
        return origin;
    }

    /** The first byte of a "bytes F-L/SIZE" header value, and SIZE (-1 when "*"). */
    bool parseContentRange (const juce::String& value, juce::int64& first, juce::int64& size)
    {
        auto text = value.trim();
        if (! text.startsWithIgnoreCase ("bytes "))
            return false;

        text = text.substring (6).trim();
        auto range = text.upToFirstOccurrenceOf ("/", false, false);
        auto length = text.fromFirstOccurrenceOf ("/", false, false).trim();

        if (! range.containsChar ('-') || ! range.upToFirstOccurrenceOf ("-", false, false).containsOnly ("0123456789"))
            return false;

        first = range.upToFirstOccurrenceOf ("-", false, false).getLargeIntValue();
        size = (length == "*" || length.isEmpty()) ? -1 : length.getLargeIntValue();
        return true;
    }

    // One Transfer lives through every attempt of a download. received, total and hash carry over,
    // so the file and its hash grow across resumes.
    class Transfer
    {
    public:
        enum class Stop { none, cancelled, paused, badStatus, badRange, tooLarge, stalled, writeFailed };

        Transfer (const FileDownloadRequest& r, juce::FileOutputStream& file) : request (r), out (file) {}

        /** One request from `offset` on; returns curl's code, `stop` says why we ended it. */
        CURLcode perform (CURL* curl, const juce::String& address, juce::int64 offset)
        {
            rangeStart = offset;
            bodyStarted = false;
            attemptBytes = 0;
            contentRange.clear();
            stop = Stop::none;
            lastDataMs = juce::Time::getMillisecondCounter();

            // Clears every option from the previous attempt, including an earlier Range, so an
            // attempt at offset 0 sends none. Redirects are not followed here; runTransfers vets
            // each target itself.
            curl_easy_reset (curl);
            curl_easy_setopt (curl, CURLOPT_URL, address.toRawUTF8());
            curl_easy_setopt (curl, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt (curl, CURLOPT_FOLLOWLOCATION, 0L);
            curl_easy_setopt (curl, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt (curl, CURLOPT_USERAGENT, "OrvikPluginHub");
            curl_easy_setopt (curl, CURLOPT_CONNECTTIMEOUT, (long) request.connectSeconds);
            curl_easy_setopt (curl, CURLOPT_BUFFERSIZE, 256L * 1024L);
            curl_easy_setopt (curl, CURLOPT_WRITEFUNCTION, &Transfer::writeThunk);
            curl_easy_setopt (curl, CURLOPT_WRITEDATA, this);
            curl_easy_setopt (curl, CURLOPT_HEADERFUNCTION, &Transfer::headerThunk);
            curl_easy_setopt (curl, CURLOPT_HEADERDATA, this);
            curl_easy_setopt (curl, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt (curl, CURLOPT_XFERINFOFUNCTION, &Transfer::progressThunk);
            curl_easy_setopt (curl, CURLOPT_XFERINFODATA, this);

            // Only an offset above zero sends a range: offset 4096 asks for "4096-", meaning
            // everything from byte 4096 on.
            const auto range = juce::String (offset) + "-";
            if (offset > 0)
                curl_easy_setopt (curl, CURLOPT_RANGE, range.toRawUTF8());

            // Kept for startBody and redirectTarget, which query the reply after or during the
            // transfer.
            handle = curl;
            auto code = curl_easy_perform (curl);

            // Read again here because a reply without a body never reaches startBody.
            long responseCode = 0;
            curl_easy_getinfo (curl, CURLINFO_RESPONSE_CODE, &responseCode);
            status = (int) responseCode;
            return code;
        }

        // curl reports the URL it would have followed, even with following turned off; empty when
        // the reply names none.
        juce::String redirectTarget() const
        {
            char* location = nullptr;
            curl_easy_getinfo (handle, CURLINFO_REDIRECT_URL, &location);
            return location != nullptr ? juce::String (location) : juce::String();
        }

        const FileDownloadRequest& request;
        juce::FileOutputStream& out;
        Sha256 hash;
        juce::int64 received = 0;   // bytes in the file
        juce::int64 total = -1;     // the whole body's length, when the server said it
        juce::int64 attemptBytes = 0;
        int status = 0;
        Stop stop = Stop::none;

    private:
        // The exact expected size, when known, is also the ceiling, so one byte more is already
        // too large.
        juce::int64 cap() const noexcept { return request.expectedSize >= 0 ? request.expectedSize : request.maxSize; }

        // An empty function means the download is never cancelled or paused.
        bool wantsCancel() const { return request.shouldCancel && request.shouldCancel(); }
        bool wantsPause() const { return request.isPaused && request.isPaused(); }

        /** Decides what the first body bytes of a reply mean for the file. */
        bool startBody()
        {
            // Runs once per attempt, on the first body block, when the reply's headers are
            // complete and the status is final.
            bodyStarted = true;
            long responseCode = 0;
            curl_easy_getinfo (handle, CURLINFO_RESPONSE_CODE, &responseCode);
            status = (int) responseCode;

            // A body that is not 2xx never reaches the file. For a 3xx this stop is what
            // runTransfers sees before it handles the redirect.
            if (status < 200 || status > 299)
                return halt (Stop::badStatus);

            curl_off_t length = -1;
            curl_easy_getinfo (handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);

            // A 206 must begin exactly at the offset that was asked for, or its bytes would land
            // in the wrong place. Without a size in Content-Range, the total is offset plus the
            // remaining length: 4096 + 6000 gives 10096.
            if (rangeStart > 0 && status == 206)
            {
                juce::int64 first = 0, size = -1;
                if (! parseContentRange (contentRange, first, size) || first != rangeStart)
                    return halt (Stop::badRange);
                total = size >= 0 ? size : (length >= 0 ? rangeStart + (juce::int64) length : -1);
            }
            else
            {
                // The server ignored the range (or there was none): the file starts over.
                if (received > 0)
                {
                    // Reached, for example, when a range request gets a plain 200. The file, the
                    // hash and the count all start again from zero.
                    out.setPosition (0);
                    if (out.truncate().failed())
                        return halt (Stop::writeFailed);
                    hash.reset();
                    received = 0;
                }
                total = length >= 0 ? (juce::int64) length : -1;
            }

            // A total of -1 never exceeds the cap. A known total over the cap stops the transfer
            // before any byte is written.
            if (total > cap())
                return halt (Stop::tooLarge);

            return true;
        }

        // Returns false so callers can write "return halt (...)" and stop in one step.
        bool halt (Stop reason)
        {
            stop = reason;
            return false;
        }

        // Returning anything other than size makes curl abort with a write error; stop records the
        // real reason for runTransfers.
        size_t write (const char* data, size_t size)
        {
            if (! bodyStarted && ! startBody())
                return 0;

            if (wantsCancel())
            {
                halt (Stop::cancelled);
                return 0;
            }

            if (wantsPause())
                { halt (Stop::paused); return 0; }

            // Checked before writing, so the file never grows past the cap. With cap 1000,
            // received 900 and a block of 200, the block is refused.
            if (received + (juce::int64) size > cap())
                { halt (Stop::tooLarge); return 0; }

            if (! out.write (data, size))
                { halt (Stop::writeFailed); return 0; }

            hash.update (data, size);
            received += (juce::int64) size;
            attemptBytes += (juce::int64) size;
            lastDataMs = juce::Time::getMillisecondCounter();

            if (request.onProgress)
                request.onProgress (received, total);

            return size;
        }

        void header (const char* data, size_t size)
        {
            juce::String line (juce::CharPointer_UTF8 (data), size);

            // A new status line, such as after an interim 1xx reply, drops a Content-Range from
            // the earlier response. The stored value is trimmed, which removes the line's CRLF.
            if (line.startsWith ("HTTP/"))
                contentRange.clear();
            else if (line.startsWithIgnoreCase ("content-range:"))
                contentRange = line.fromFirstOccurrenceOf (":", false, false).trim();
        }

        // curl calls this even while no data arrives, which is what lets a stall be detected. A
        // nonzero return aborts the transfer. The unsigned subtraction still works when the
        // millisecond counter wraps.
        int progress()
        {
            if (wantsCancel())
                { halt (Stop::cancelled); return 1; }

            if (wantsPause())
                { halt (Stop::paused); return 1; }

            if (juce::Time::getMillisecondCounter() - lastDataMs > (juce::uint32) request.stallSeconds * 1000u)
                { halt (Stop::stalled); return 1; }

            return 0;
        }

        // The curl size argument is 1 for these callbacks, so count alone is the byte count.
        static size_t writeThunk (char* data, size_t, size_t count, void* self)
        {
            return static_cast<Transfer*> (self)->write (data, count);
        }

        // Always accepts the whole line, so header handling never aborts a transfer.
        static size_t headerThunk (char* data, size_t, size_t count, void* self)
        {
            static_cast<Transfer*> (self)->header (data, count);
            return count;
        }

        static int progressThunk (void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
        {
            return static_cast<Transfer*> (self)->progress();
        }

        CURL* handle = nullptr;
        juce::int64 rangeStart = 0;
        bool bodyStarted = false;
        juce::String contentRange;
        juce::uint32 lastDataMs = 0;
    };

    /** Sleeps in short steps while `condition` holds; false when cancelled meanwhile. */
    bool waitWhile (const FileDownloadRequest& request, const std::function<bool()>& condition, int maxMs)
    {
        // Sleeps in 120 ms steps; maxMs 240 gives at most two sleeps. Cancellation is checked
        // again at the end, so a cancel during the last sleep still returns false.
        for (int waited = 0; condition() && waited < maxMs; waited += 120)
        {
            if (request.shouldCancel && request.shouldCancel())
                return false;
            juce::Thread::sleep (120);
        }
        return ! (request.shouldCancel && request.shouldCancel());
    }

    FileDownloadResult runTransfers (const FileDownloadRequest& request, juce::FileOutputStream& out)
    {
        FileDownloadResult result;
        auto* curl = curl_easy_init();
        Transfer transfer (request, out);

        // Changes when a redirect is followed; later attempts, including resumes, go to the new
        // address.
        auto address = request.url.toString (true);
        int redirects = 0, resumesUsed = 0;

        // Copies the latest status and byte count into result and returns a copy of it.
        auto finishWith = [&] (Outcome outcome, const juce::String& detail)
        {
            result.outcome = outcome;
            result.detail = detail;
            result.status = transfer.status;
            result.bytes = transfer.received;
            return result;
        };

        for (;;)
        {
            // Each attempt asks for the bytes after those already in the file, so a pause or a
            // resume carries on instead of starting over.
            const auto code = transfer.perform (curl, address, transfer.received);
            using Stop = Transfer::Stop;

            if (transfer.stop == Stop::cancelled)
                return curl_easy_cleanup (curl), finishWith (Outcome::cancelled, "cancelled");

            if (transfer.stop == Stop::paused)
            {
                // Waits for as long as the pause lasts, then retries without using up a resume.
                if (! waitWhile (request, request.isPaused, std::numeric_limits<int>::max()))
                    return curl_easy_cleanup (curl), finishWith (Outcome::cancelled, "cancelled while paused");
                continue;
            }

            // Tested before badStatus because startBody halts any 3xx that carries a body with
            // badStatus.
            const bool redirect = transfer.status >= 300 && transfer.status <= 399;
            if (redirect && transfer.stop != Stop::tooLarge)
            {
                auto target = transfer.redirectTarget();
                // Thanks to short-circuiting, only a non-empty target that may be followed
                // increments the counter.
                if (target.isEmpty() || ! isFollowableRedirect (address, target) || ++redirects > maxRedirects)
                    return curl_easy_cleanup (curl), finishWith (Outcome::httpStatus, "redirect refused: " + target);
                address = target;
                continue;
            }

            // The second condition catches a non-2xx reply that had no body, where startBody never
            // ran.
            if (transfer.stop == Stop::badStatus || (code == CURLE_OK && (transfer.status < 200 || transfer.status > 299)))
                return curl_easy_cleanup (curl), finishWith (Outcome::httpStatus, "HTTP " + juce::String (transfer.status));

            if (transfer.stop == Stop::tooLarge)
                return curl_easy_cleanup (curl), finishWith (Outcome::tooLarge, "body longer than allowed");

            if (transfer.stop == Stop::stalled)
                return curl_easy_cleanup (curl), finishWith (Outcome::network, "no data for " + juce::String (request.stallSeconds) + " s");

            if (transfer.stop == Stop::writeFailed)
                return curl_easy_cleanup (curl), finishWith (Outcome::network, "the file could not be written");

            if (code == CURLE_OK && transfer.stop == Stop::none)
            {
                // A clean end with fewer or more bytes than the server announced is not accepted.
                if (transfer.total >= 0 && transfer.received != transfer.total)
                    return curl_easy_cleanup (curl), finishWith (Outcome::truncated, "fewer bytes than announced");
                break;
            }

            // A break: go on from where it stopped while resumes are left.
            if (transfer.received > 0 && resumesUsed < request.maxResumes)
            {
                ++resumesUsed;
                if (! waitWhile (request, [] { return true; }, 240))
                    return curl_easy_cleanup (curl), finishWith (Outcome::cancelled, "cancelled");
                continue;
            }

            const auto reason = juce::String (curl_easy_strerror (code));
            // A partial body of known length counts as truncated; any other failure counts as a
            // network error.
            if (transfer.total >= 0 && transfer.received > 0 && transfer.received < transfer.total)
                return curl_easy_cleanup (curl), finishWith (Outcome::truncated, reason);
            return curl_easy_cleanup (curl), finishWith (Outcome::network, reason);
        }

        curl_easy_cleanup (curl);
        // The hash covers exactly the file's bytes, because startBody resets it whenever the file
        // starts over.
        result.sha256 = transfer.hash.hex();
        // Sets ok first so result carries the status and byte count; the checks below can still
        // override the outcome.
        finishWith (Outcome::ok, {});

        if (request.expectedSize >= 0 && result.bytes != request.expectedSize)
            return finishWith (Outcome::integrity, "length " + juce::String (result.bytes) + " instead of " + juce::String (request.expectedSize));

        // The expected value is trimmed and compared ignoring case.
        if (request.expectedSha256.isNotEmpty() && ! result.sha256.equalsIgnoreCase (request.expectedSha256.trim()))
            return finishWith (Outcome::integrity, "SHA-256 mismatch");

        return result;
    }
}

bool isFollowableRedirect (const juce::String& from, const juce::String& to)
{
    // An unreadable target gives an empty origin and is refused. So is any scheme other than http
    // or https.
    const auto target = originOf (to);

    // An upgrade to HTTPS, or a hop within HTTPS, to any host: the package is checked
    // against its SHA-256 and size whoever serves it, and no token travels with it.
    if (target.startsWith ("https://"))
        return originOf (from).startsWith ("http");

    // Plain HTTP only within the very origin that was asked, never down from HTTPS.
    return target.startsWith ("http://") && target == originOf (from);
}

FileDownloadResult downloadFile (const FileDownloadRequest& request)
{
    initialiseCurlOnce();

    // Defaults to a network outcome, so the early returns below report failure.
    FileDownloadResult result;
    const auto scheme = request.url.getScheme().toLowerCase();

    if (scheme != "http" && scheme != "https")
    {
        result.detail = "only http and https are fetched";
        return result;
    }

    // Removed first because juce::FileOutputStream appends to an existing file.
    request.destination.deleteFile();
    {
        // The inner scope closes the stream before the file is deleted on failure.
        juce::FileOutputStream out (request.destination, 256 * 1024);

        if (out.failedToOpen())
        {
            result.detail = "the file could not be created";
            return result;
        }

        result = runTransfers (request, out);
        // Buffered data is written only on flush, so a write error may show up only here.
        out.flush();

        if (result.ok() && out.getStatus().failed())
        {
            result.outcome = FileDownloadResult::Outcome::network;
            result.detail = "the file could not be written";
        }
    }

    if (! result.ok())
        request.destination.deleteFile();

    return result;
}
