/*
 * Implements the orvikhubd command-line tool. A table maps each command name to the options it
 * accepts and the function that runs it. runCommand looks the command up, parses the remaining
 * arguments against that command's accepted set, and calls the function with the parsed Options
 * and the streams. Each command checks its own values, creates the state folder, opens its Store
 * and does its one job; serve instead binds the server and blocks until a stop signal. Usage
 * errors become exit code 2 with the usage text, and other exceptions become exit code 1.
 */
#include "cli/Commands.h"

#include "cli/CommandLine.h"
#include "core/Crypto.h"
#include "core/StateLayout.h"
#include "core/Store.h"
#include "core/UpdateKey.h"
#include "core/Validation.h"
#include "demodata/DemoSetup.h"
#include "http/HubServer.h"
#include "publish/Publisher.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <iostream>
#include <map>
#include <pthread.h>
#include <thread>

namespace hubservice
{

namespace
{
// Printed on help and after every usage error. Keep it in step with the table in commands(), which
// is what actually decides the options each command accepts.
constexpr const char* usage = R"(usage: orvikhubd COMMAND --state DIR [options]

  serve           run the service    [--listen HOST:PORT] [--public-url URL] [--cert FILE --key FILE]
                                     [--threads N] [--hash-slots N] [--login-queue N] [--pwhash interactive|min] [--max-failures N]
                                     [--lock-seconds N] [--quiet]
  add-account     --account NAME [--pwhash interactive|min]   (password: first line of standard input)
  add-product     --id ID --kind plugin|software --name TEXT --desc TEXT [--paid]
  publish         --product ID --platform mac|linux --version V --file PACKAGE
  add-news        --type promo|update|new --title TEXT --body TEXT --action promo|product:ID [--ts TIME]
  keygen          [--public FILE] [--secret FILE]   (default: update-key.pub / update-key.sec in DIR)
  publish-update  --version V [--mac PACKAGE] [--linux PACKAGE] [--key SECRET-KEY-FILE]
  demo-setup      --settings FILE   (ORVIK_DEMO_PASSWORD overrides demo_password)
)";

// Every command that calls this needs --state. keygen calls it only when --state was given.
StateLayout stateOf (const Options& options)
{
    return StateLayout { options.require ("state") };
}

// Without --pwhash the interactive cost is used. parsePwhashLevel also accepts "minimum" as well
// as "min".
PwhashLevel levelOf (const Options& options)
{
    const auto text = options.get ("pwhash").value_or ("interactive");
    const auto level = parsePwhashLevel (text);
    if (! level)
        throw UsageError ("--pwhash must be interactive or min");
    return *level;
}

// The value must be present, non-empty and pass isDisplayText within maxBytes. For example, a
// product name may have up to 80 bytes and a description up to 300.
std::string requireText (const Options& options, const std::string& name, std::size_t maxBytes)
{
    auto value = options.require (name);
    if (! isDisplayText (value, maxBytes))
        throw UsageError ("--" + name + " must be UTF-8 text without control characters, at most " + std::to_string (maxBytes) + " bytes");
    return value;
}

// Formats the current UTC time as year-month-day, 'T', hour:minute:second and 'Z', which is 20
// characters inside the 32-byte buffer. gmtime_r fills the local parts struct rather than a shared
// static one.
std::string utcNow()
{
    const auto now = std::time (nullptr);
    std::tm parts {};
    gmtime_r (&now, &parts);
    char text[32];
    std::strftime (text, sizeof (text), "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// Fills a ServiceConfig from the options and leaves each default in place when its option is
// absent. It then binds and runs the server on the calling thread.
int serve (const Options& options, std::istream&, std::ostream& out)
{
    ServiceConfig config;
    config.state = stateOf (options);
    // Host and port are replaced only when --listen is given.
    if (const auto listen = options.get ("listen"))
    {
        const auto address = parseListenAddress (*listen);
        config.host = address.host;
        config.port = address.port;
    }
    config.publicUrl = options.get ("public-url").value_or ("");
    config.certFile = options.get ("cert").value_or ("");
    config.keyFile = options.get ("key").value_or ("");
    // Each number is checked against its own range here, so "--threads 1" is a usage error, while
    // "--login-queue 0" is allowed.
    if (const auto threads = options.get ("threads"))
        config.threads = static_cast<int> (parseNumberOption ("threads", *threads, 2, 256));
    if (const auto slots = options.get ("hash-slots"))
        config.hashSlots = static_cast<int> (parseNumberOption ("hash-slots", *slots, 1, 64));
    if (const auto queue = options.get ("login-queue"))
        config.loginQueue = static_cast<std::size_t> (parseNumberOption ("login-queue", *queue, 0, 1000));
    if (const auto failures = options.get ("max-failures"))
        config.loginPolicy.maxFailures = static_cast<int> (parseNumberOption ("max-failures", *failures, 1, 1000));
    if (const auto seconds = options.get ("lock-seconds"))
        config.loginPolicy.window = std::chrono::seconds (parseNumberOption ("lock-seconds", *seconds, 1, 86400));
    // Uses the same --pwhash parsing as add-account, defaulting to interactive.
    config.decoyLevel = levelOf (options);
    config.logRequests = ! options.flag ("quiet");

    // The state folder and its database are created before the server is built, so a fresh, empty
    // folder works.
    config.state.create();
    Store store (config.state.database());

    // Signals are taken by one thread with sigwait, so stopping never runs inside a handler.
    sigset_t stopSignals;
    sigemptyset (&stopSignals);
    sigaddset (&stopSignals, SIGINT);
    sigaddset (&stopSignals, SIGTERM);
    // Threads created afterwards by this thread inherit this mask. SIGINT and SIGTERM therefore
    // stay pending until the waiter's sigwait takes them, instead of ending the process.
    pthread_sigmask (SIG_BLOCK, &stopSignals, nullptr);

    HubServer server (config, store);
    // bind runs before the waiter thread exists, so a bind failure throws out of serve with no
    // thread left to join.
    server.bind();
    out << "orvikhubd: serving " << server.publicUrl() << " from " << config.state.root.string() << std::endl;

    // A stop that lands before run() starts is kept, so one stop() is enough.
    std::thread waiter ([&server, stopSignals]
    {
        int signal = 0;
        // Whichever of SIGINT or SIGTERM comes first ends the wait. The signal number itself is
        // not used.
        sigwait (&stopSignals, &signal);
        server.stop();
    });
    // The guard's destructor runs however serve is left, including by an exception from run(). The
    // waiter is therefore always joined, because destroying a joinable std::thread calls
    // std::terminate.
    struct WaiterJoin
    {
        std::thread& waiter;
        ~WaiterJoin()
        {
            pthread_kill (waiter.native_handle(), SIGTERM); // wakes the waiter when the server ended by itself
            waiter.join();
        }
    } joinWaiter { waiter };
    // Blocks until the waiter calls stop() or the server ends by itself.
    server.run();
    out << "orvikhubd: stopped" << std::endl;
    return 0;
}

// The password is read from standard input, never from the arguments, so it does not appear in the
// process's argument list.
int addAccount (const Options& options, std::istream& in, std::ostream& out)
{
    const auto account = options.require ("account");
    if (! isAccountName (account))
        throw UsageError ("--account must be 1 to 64 letters, digits or . _ @ + -");
    const auto level = levelOf (options);

    std::string password;
    std::getline (in, password);
    // A trailing '\r' from a CRLF line end is dropped, so input "secret\r\n" stores a hash of
    // "secret". Only the first line is read.
    if (! password.empty() && password.back() == '\r')
        password.pop_back();
    if (password.empty())
        throw std::runtime_error ("no password on standard input");

    // Must run before hashPassword, as Crypto.h requires.
    initCrypto();
    const auto state = stateOf (options);
    state.create();
    Store store (state.database());
    // A false result means the name is already taken. This is reported as a plain failure with
    // exit 1, not as a usage error.
    if (! store.addAccount (account, hashPassword (password, level)))
        throw std::runtime_error ("account " + account + " already exists");
    out << "added account " << account << '\n';
    return 0;
}

int addProduct (const Options& options, std::istream&, std::ostream& out)
{
    ProductRecord product;
    product.id = options.require ("id");
    if (! isProductId (product.id))
        throw UsageError ("--id must be lowercase letters, digits and -");
    const auto kind = options.require ("kind");
    if (kind != "plugin" && kind != "software")
        throw UsageError ("--kind must be plugin or software");
    // kind was limited to the two words just above, so anything other than "plugin" here is
    // "software".
    product.kind = kind == "plugin" ? ProductKind::plugin : ProductKind::software;
    product.name = requireText (options, "name", 80);
    product.desc = requireText (options, "desc", 300);
    // Products are free unless --paid is given.
    product.free = ! options.flag ("paid");

    const auto state = stateOf (options);
    state.create();
    Store store (state.database());
    store.upsertProduct (product);
    out << "product " << product.id << " saved\n";
    return 0;
}

int publish (const Options& options, std::istream&, std::ostream& out)
{
    initCrypto();
    const auto state = stateOf (options);
    state.create();
    Store store (state.database());
    // All four package options are required. The returned record's file, size and hex SHA-256 are
    // echoed.
    const auto record = publishPackage (store, state, { options.require ("product"), options.require ("platform"),
                                                        options.require ("version"), options.require ("file"), false });
    out << "published " << record.file << "  size " << record.size << "  sha256 " << record.sha256 << '\n';
    return 0;
}

int addNews (const Options& options, std::istream&, std::ostream& out)
{
    NewsRecord item;
    item.type = options.require ("type");
    if (! isNewsType (item.type))
        throw UsageError ("--type must be promo, update or new");
    item.title = requireText (options, "title", 200);
    item.body = requireText (options, "body", 600);
    item.action = options.require ("action");
    if (! isNewsAction (item.action))
        throw UsageError ("--action must be promo or product:ID");
    // Without --ts the current UTC time is used. A given --ts is only checked as display text of
    // at most 40 bytes; it is not parsed as a time.
    item.ts = options.get ("ts").value_or (utcNow());
    if (! isDisplayText (item.ts, 40))
        throw UsageError ("--ts must be a short time text such as 2025-06-20T09:00:00Z");

    const auto state = stateOf (options);
    state.create();
    Store store (state.database());
    // An action that names a product must name one already in the store. When productOfAction
    // yields no product, no lookup is made.
    if (const auto product = productOfAction (item.action); product && ! store.findProduct (*product))
        throw std::runtime_error ("unknown product in --action: " + *product);
    out << "news item " << store.addNews (item) << " added\n";
    return 0;
}

int keygen (const Options& options, std::istream&, std::ostream& out)
{
    initCrypto();
    // --state is optional here. Each key path comes first from its own option and otherwise falls
    // back to the file in the state layout. Without --state, both --public and --secret are
    // needed.
    const auto state = options.get ("state") ? std::optional (stateOf (options)) : std::nullopt;
    std::filesystem::path publicFile = options.get ("public").value_or ("");
    std::filesystem::path secretFile = options.get ("secret").value_or ("");
    if (state && publicFile.empty())
        publicFile = state->publicKeyFile();
    if (state && secretFile.empty())
        secretFile = state->secretKeyFile();
    if (publicFile.empty() || secretFile.empty())
        throw UsageError ("give --state, or --public and --secret");
    // The state folder is created only when it was given, and only after both paths are settled,
    // so a usage error leaves nothing on disk.
    if (state)
        state->create();
    UpdateSecretKey::generate().writeFiles (publicFile, secretFile);
    out << "public key " << publicFile.string() << "\nsecret key " << secretFile.string() << " (keep it out of every repository)\n";
    return 0;
}

int publishUpdate (const Options& options, std::istream&, std::ostream& out)
{
    initCrypto();
    const auto state = stateOf (options);
    UpdatePublish request { options.require ("version"), {}, false };
    // Only the platforms given on the command line get a source; a platform that is not given is
    // left out of the request.
    for (const std::string platform : { "mac", "linux" })
        if (const auto file = options.get (platform))
            request.sources[platform] = *file;

    // The key defaults to the secret key file in the state folder. It is loaded before
    // state.create(), so a failure to load it happens before the folder is created.
    const auto key = UpdateSecretKey::load (options.get ("key").value_or (state.secretKeyFile().string()));
    state.create();
    Store store (state.database());
    for (const auto& u : publishHubUpdate (store, state, request, key))
        out << "published " << u.file << "  size " << u.size << "  sha256 " << u.sha256 << '\n';
    return 0;
}

int demoSetup (const Options& options, std::istream&, std::ostream& out)
{
    std::optional<std::string> passwordOverride;
    // When set, the environment variable overrides demo_password, even if it is set to an empty
    // string, because getenv then returns a non-null pointer.
    if (const char* env = std::getenv ("ORVIK_DEMO_PASSWORD"))
        passwordOverride = env;
    const auto settings = loadDemoSettings (options.require ("settings"), passwordOverride);
    runDemoSetup (stateOf (options), settings, out);
    return 0;
}

// Pairs the options one command accepts with the function that runs it.
struct Command
{
    AcceptedOptions accepted;
    std::function<int (const Options&, std::istream&, std::ostream&)> run;
};

const std::map<std::string, Command>& commands()
{
    // Built once, on first use. Every valued set includes "state", and only serve and add-product
    // accept a flag.
    static const std::map<std::string, Command> table {
        { "serve", { { { "state", "listen", "public-url", "cert", "key", "threads", "hash-slots", "login-queue", "pwhash", "max-failures", "lock-seconds" }, { "quiet" } }, serve } },
        { "add-account", { { { "state", "account", "pwhash" }, {} }, addAccount } },
        { "add-product", { { { "state", "id", "kind", "name", "desc" }, { "paid" } }, addProduct } },
        { "publish", { { { "state", "product", "platform", "version", "file" }, {} }, publish } },
        { "add-news", { { { "state", "type", "title", "body", "action", "ts" }, {} }, addNews } },
        { "keygen", { { { "state", "public", "secret" }, {} }, keygen } },
        { "publish-update", { { { "state", "version", "mac", "linux", "key" }, {} }, publishUpdate } },
        { "demo-setup", { { { "state", "settings" }, {} }, demoSetup } },
    };
    return table;
}
} // namespace

int runCommand (const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err)
{
    // With no arguments the usage text goes to err with exit 2. An explicit help request prints it
    // to out with exit 0.
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h")
    {
        (args.empty() ? err : out) << usage;
        return args.empty() ? 2 : 0;
    }

    const auto command = commands().find (args[0]);
    if (command == commands().end())
    {
        err << "orvikhubd: unknown command " << args[0] << "\n" << usage;
        return 2;
    }

    try
    {
        // Arguments after the command name are checked only against that command's accepted
        // options, so an option belonging to another command is reported as unknown.
        const auto options = Options::parse ({ args.begin() + 1, args.end() }, command->second.accepted);
        return command->second.run (options, in, out);
    }
    catch (const UsageError& e)
    {
        // This handler must stay ahead of the std::exception one, because UsageError derives from
        // it. In the other order, usage errors would lose the usage text and exit 1.
        err << "orvikhubd " << args[0] << ": " << e.what() << "\n" << usage;
        return 2;
    }
    catch (const std::exception& e)
    {
        // Errors from the store, crypto or publishing end here with exit 1 and no usage text.
        err << "orvikhubd " << args[0] << ": " << e.what() << '\n';
        return 1;
    }
}

} // namespace hubservice
