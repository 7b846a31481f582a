#include "transport/proxy/digest.h"
#include "transport/proxy/environment_proxy.h"
#include "transport/proxy/proxy_dialogue.h"
#include "transport/proxy/proxy_setting.h"
#include "transport/waiter.h"
#include "utils/src/base64.h"

#include <gtest/gtest.h>

#include <map>
#include <span>
#include <vector>

namespace kavro {

namespace {

using Next = ProxyDialogue::Next;
using namespace std::string_literals;

TEST(ProxyText, IsAKindAHostAndAPort) {
    const struct {
        const char *text, *reading; ///< null for a text that is refused
    } rows[] = {
        {"", "none"},
        {"none", "none"},
        {"system", "system :"},
        {"http://proxy.test:3128", "http proxy.test:3128"},
        {"HTTPS://proxy.test:443", "https proxy.test:443"},
        {"socks5://127.0.0.1:1080", "socks5 127.0.0.1:1080"},
        {"socks5h://[::1]:1080", "socks5h [::1]:1080"},
        {"http://proxy.test", nullptr},
        {"http://:3128", nullptr},
        {"http://proxy.test:", nullptr},
        {"http://proxy.test:65536", nullptr},
        {"http://::1:3128", nullptr},
        {"http://[proxy.test]:3128", nullptr},
        {"http://ann:secret@proxy.test:3128", nullptr},
        {"http://proxy.test:3128/", nullptr},
        {"http://proxy\r\n.test:3128", nullptr},
        {"proxy.test:3128", nullptr},
        {"socks4://proxy.test:1080", nullptr},
        {"System", nullptr},
    };
    for (const auto &[text, reading] : rows) {
        const auto read = parse_proxy(text, nullptr, nullptr);
        ASSERT_EQ(read.has_value(), reading != nullptr) << text;
        if (read) {
            const auto &proxy = *read;
            EXPECT_EQ(proxy ? name_of(proxy->kind) + " "s + authority_of(proxy->peer) : "none",
                      reading);
        }
    }
}

TEST(ProxyOfTheEnvironment, IsWhatTheVariablesSay) {
    const struct {
        std::map<std::string, const char *> variables;
        const char *reading; ///< null for a value that cannot be used
    } rows[] = {
        {{}, "undecided"},
        {{{"HTTP_PROXY", "http://p.test:1"}}, "undecided"},
        {{{"HTTPS_PROXY", "http://p.test:1"}}, "http p.test:1"},
        {{{"HTTPS_PROXY", "http://p.test:1"}, {"https_proxy", "socks5h://q.test:2/"}},
         "socks5h q.test:2"},
        {{{"HTTPS_PROXY", "http://p.test:1"}, {"https_proxy", ""}}, "none"},
        {{{"https_proxy", "p.test:1"}}, "http p.test:1"},
        {{{"https_proxy", "http://an%6e:%40%2@p.test:1"}}, "http p.test:1 ann @%2"},
        {{{"https_proxy", "ann@[::1]:1"}}, "http [::1]:1 ann "},
        {{{"https_proxy", "http://p.test"}}, nullptr},
        {{{"https_proxy", "ftp://p.test:1"}}, nullptr},
        {{{"https_proxy", "http://p.test:1"}, {"no_proxy", "a, .Broker.TEST ,b"}}, "none"},
        {{{"https_proxy", "http://p.test:1"}, {"NO_PROXY", "x.broker.test"}}, "none"},
        {{{"https_proxy", "http://p.test:1"}, {"no_proxy", "*"}}, "none"},
        {{{"https_proxy", "http://p.test:1"}, {"no_proxy", "oker.test,y.x.broker.test"}},
         "http p.test:1"},
        {{{"https_proxy", "p.test:1"}, {"no_proxy", ""}, {"NO_PROXY", "*"}}, "http p.test:1"},
        {{{"https_proxy", "ftp://p.test:1"}, {"no_proxy", "test"}}, "none"},
    };
    for (const auto &[variables, reading] : rows) {
        const auto decision =
            proxy_of_environment({"x.broker.test", "443"}, [&variables](const char *name) {
                const auto found = variables.find(name);
                return found != variables.end() ? found->second : nullptr;
            });
        ASSERT_EQ(static_cast<bool>(decision), reading != nullptr);
        if (!decision)
            continue;
        std::string read = !*decision ? "undecided" : !**decision ? "none" : "";
        if (read.empty()) {
            const Proxy &proxy = ***decision;
            read = name_of(proxy.kind) + " "s + authority_of(proxy.peer);
            if (!proxy.user.empty())
                read += " " + proxy.user + " " + std::string(proxy.password);
        }
        EXPECT_EQ(read, reading);
    }
}

TEST(ProxyOfWindows, IsWhatItsListsSay) {
    const struct {
        const char *list, *exceptions;
        const char *reading; ///< null for a list that cannot be used
    } rows[] = {
        {"", "", "none"},
        {"p.test:1", "*.other.test;<local>", "http p.test:1"},
        {"http=p.test:1;https=q.test:2 socks=r.test:3", "", "http q.test:2"},
        {"ftp=p.test:1", "", "none"},
        {"http://p.test:1;q.test:2", "", "http p.test:1"},
        {"socks://p.test:1", "", "socks5 p.test:1"},
        {"p.test", "", nullptr},
        {"p.test;q.test:2", "", "http q.test:2"},
        {"p.test:1", "10.*;*.Broker.test", "none"},
        {"p.test:1", "x.*r.t*st", "none"},
        {"p.test:1", "broker.test; *roker", "http p.test:1"},
        {"p.test:1", "*", "none"},
    };
    for (const auto &[list, exceptions, reading] : rows) {
        const Expected<ProxyHandle> proxy =
            windows_excepts(exceptions, "x.broker.test") ? ProxyHandle() : proxy_of_windows(list);
        ASSERT_EQ(static_cast<bool>(proxy), reading != nullptr) << list;
        if (proxy) {
            EXPECT_EQ(*proxy ? name_of((*proxy)->kind) + " "s + authority_of((*proxy)->peer)
                             : "none",
                      reading);
        }
    }
    EXPECT_TRUE(windows_excepts("<local>", "broker"));
}

// The example of RFC 7616 section 3.9.1.
TEST(Digest, IsThatOfTheStandard) {
    const struct {
        const char *algorithm, *response;
    } rows[] = {
        {"MD5", "8ca523f5e9506fed4657c9700eebdbec"},
        {"SHA-256", "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"},
    };
    for (const auto &[algorithm, response] : rows) {
        const auto challenges = parse_challenges(
            R"(Digest realm="http-auth@example.org", qop="auth, auth-int", algorithm=)" +
            std::string(algorithm) +
            R"(, nonce="7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", )"
            R"(opaque="FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS")");
        ASSERT_EQ(challenges.size(), 1u);
        const auto answer = digest_answer(
            challenges[0], {.user = "Mufasa",
                            .password = "Circle of Life",
                            .method = "GET",
                            .uri = "/dir/index.html",
                            .client_nonce = "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ"});
        EXPECT_NE(answer.find("response=\""s + response + '"'), answer.npos) << answer;
    }
}

TEST(Challenges, AreReadFromAnyMixture) {
    const struct {
        const char *text;
        std::vector<Challenge> challenges;
    } rows[] = {
        {"", {}},
        {"=, x=y", {}},
        {"Negotiate", {{"Negotiate", "", {}}}},
        {"NTLM TlRM==", {{"NTLM", "TlRM==", {}}}},
        {R"(Basic realm="a \"b\", c" , charset=UTF-8,, NTLM)",
         {{"Basic", "", {{"realm", "a \"b\", c"}, {"charset", "UTF-8"}}}, {"NTLM", "", {}}}},
        {R"(Digest nonce = "n, Basic)", {{"Digest", "", {{"nonce", "n, Basic"}}}}},
    };
    for (const auto &[text, challenges] : rows)
        EXPECT_EQ(parse_challenges(text), challenges) << text;
}

/// What the client says, or the start of it, and what the proxy answers; an empty answer is an end.
struct Turn {
    std::string said, answer;
};

struct DialogueRow {
    const char *name;
    std::string proxy;
    const char *user;
    std::vector<Turn> turns;
    Next end;
    std::string reason{};
    int connections = 1;
};

/// Plays the proxy, whose answers come in pieces of that size.
void play(const DialogueRow &row, std::size_t piece) {
    SCOPED_TRACE(row.name);
    const auto proxy = *parse_proxy(row.proxy, row.user, "secret");
    const Peer target{"broker.test", "443"};
    const bool here = proxy->kind == ProxyKind::socks5;
    Waiter waiter;
    const auto dialogue =
        proxy->kind == ProxyKind::http
            ? http_dialogue(*proxy, target, system_tickets(waiter))
            : socks_dialogue(*proxy, target,
                             here ? Addresses{boost::asio::ip::make_address("::1"),
                                              boost::asio::ip::make_address("1.2.3.4")}
                                  : Addresses{});
    Next next = dialogue->connected();
    int connections = 1;
    for (const Turn &turn : row.turns) {
        ASSERT_EQ(next, Next::send) << turn.said;
        EXPECT_TRUE(dialogue->request().starts_with(turn.said))
            << dialogue->request() << " is not " << turn.said;
        next = Next::read;
        for (std::size_t at = 0; at < turn.answer.size(); at += piece) {
            if (next == Next::read)
                next = dialogue->received(std::string_view(turn.answer).substr(at, piece));
        }
        if (turn.answer.empty())
            next = dialogue->ended();
        if (next == Next::reconnect && ++connections)
            next = dialogue->connected();
    }
    EXPECT_EQ(next, row.end);
    EXPECT_EQ(dialogue->reason(), row.reason);
    EXPECT_EQ(connections, row.connections);
    if (next == Next::open && piece > 1000) {
        EXPECT_EQ(std::string(dialogue->take_early_bytes()), "EARLY");
    }
}

std::string connect_with(const std::string &fields) {
    return "CONNECT broker.test:443 HTTP/1.1\r\nHost: broker.test:443\r\n" + fields;
}

std::string wants(const std::string &challenge, const std::string &rest = "Content-Length: 0\r\n") {
    return "HTTP/1.1 407 No\r\nProxy-Authenticate: " + challenge + "\r\n" + rest + "\r\n";
}

TEST(ProxyDialogueTest, EndsAsTheProxyDecides) {
    using enum ProxyDialogue::Next;
    const auto by = [](const char *kind, const char *user) {
        return [=](const char *name, const std::vector<Turn> &turns, Next end,
                   const std::string &reason = {}, int connections = 1) {
            return DialogueRow{name, kind + "://p.test:1"s, user, turns, end, reason, connections};
        };
    };
    const auto http = by("http", nullptr), ann = by("http", "ann");
    const auto socks = by("socks5h", nullptr), socks_ann = by("socks5h", "ann");
    const auto socks_here = by("socks5", nullptr);
    const std::string plain = connect_with("\r\n"),
                      digest = connect_with("Proxy-Authorization: Digest "),
                      basic = connect_with("Proxy-Authorization: Basic YW5uOnNlY3JldA==\r\n\r\n"),
                      consent = "HTTP/1.1 200 Fine\r\nContent-Length: 9\r\n\r\nEARLY",
                      refuses = "the proxy refuses the log-in",
                      sha = R"(Digest realm="r", nonce="n", algorithm=SHA-256, qop="auth")",
                      by_name = "\x05\x01\x00\x03\x0b"
                                "broker.test\x01\xbb"s,
                      greeting = "\x05\x01\x00"s, welcome = "\x05\x00"s,
                      log_in_offered = "\x05\x02\x00\x02"s, log_in_demanded = "\x05\x02"s,
                      ann_and_secret = "\x01\x03"
                                       "ann\x06secret"s,
                      wanted = "the proxy wants a log-in",
                      done = "\x05\x00\x00\x01\x01\x02\x03\x04\x00\x01"
                             "EARLY"s;
    const std::string stale = wants(sha + ", stale=true");
    const DialogueRow rows[] = {
        http("consent", {{plain, consent}}, open),
        http("any 2xx of HTTP/1.0", {{plain, "HTTP/1.0 299\r\n\r\nEARLY"}}, open),
        http("behind another answer", {{plain, "HTTP/1.1 103 Wait\r\n\r\n" + consent}}, open),
        ann("refused", {{plain, "HTTP/1.1 403 No\r\nContent-Length: 0\r\n\r\n"}}, refused,
            "the proxy answered HTTP status 403"),
        ann("early end", {{plain, ""}}, refused, "the proxy ended the connection"),
        ann("another protocol", {{plain, "220 mail.test\r\n\r\n"}}, refused,
            "the proxy's answer is mangled: not HTTP/1.1"),
        ann("endless head", {{plain, "HTTP/1.1 200 " + std::string(70000, 'x')}}, refused,
            "the proxy's answer is mangled: head over 64 KiB"),
        http("log-in wanted, none known", {{plain, wants("Basic realm=x")}}, log_in, wanted),
        ann("no known scheme", {{plain, wants("Bearer, Digest algorithm=SHA-1, nonce=x")}}, log_in,
            wanted),
        ann("Basic", {{plain, wants("basic realm=x")}, {basic, consent}}, open),
        ann("Basic, a body read away",
            {{plain, wants("Basic", "Transfer-Encoding: chunked\r\n") + "2\r\nno\r\n0\r\n\r\n"},
             {basic, consent}},
            open),
        ann("Basic, refused: not said again",
            {{plain, wants("Basic")}, {basic, wants("Basic, " + sha)}}, log_in, refuses),
        ann("Basic, closed by word, by length and silently",
            {{plain, wants("Basic", "Connection: foo, Close\r\nContent-Length: 0\r\n")},
             {basic, consent}},
            open, {}, 2),
        ann("Basic, a body up to the end", {{plain, wants("Basic", {})}, {basic, consent}}, open,
            {}, 2),
        ann("Basic, closed unannounced", {{plain, wants("Basic")}, {basic, ""}, {basic, consent}},
            open, {}, 2),
        by("http", "a:n")("a user name that Basic cannot say", {{plain, wants("Basic")}}, log_in,
                          wanted),
        ann("Digest before Basic", {{plain, wants("Basic, " + sha)}, {digest, consent}}, open),
        ann("Digest, stale nonce", {{plain, wants(sha)}, {digest, stale}, {digest, consent}}, open),
        ann("Digest, always stale",
            {{plain, wants(sha)},
             {digest, stale},
             {digest, stale},
             {digest, stale},
             {digest, stale}},
            log_in, refuses),
        ann("Digest, refused: not by Basic either",
            {{plain, wants("Basic, " + sha)}, {digest, wants("Basic, " + sha)}}, log_in, refuses),
        socks("SOCKS", {{greeting, welcome}, {by_name, done}}, open),
        socks_ann("SOCKS, log-in known but not asked for",
                  {{log_in_offered, welcome}, {by_name, done}}, open),
        socks_ann(
            "SOCKS, log-in",
            {{log_in_offered, log_in_demanded}, {ann_and_secret, "\x01\x00"s}, {by_name, done}},
            open),
        socks_ann("SOCKS, log-in refused",
                  {{log_in_offered, log_in_demanded}, {ann_and_secret, "\x01\x01"s}}, log_in,
                  refuses),
        socks("SOCKS, log-in wanted, none known", {{greeting, "\x05\xff"s}}, log_in, wanted),
        socks("SOCKS, a log-in that was not offered", {{greeting, "\x05\x01"s}}, refused,
              "the proxy chose a log-in that was not offered"),
        socks("SOCKS 4", {{greeting, "\x04\x5a"s}}, refused, "the proxy does not speak SOCKS 5"),
        socks("SOCKS, refused",
              {{greeting, welcome}, {by_name, "\x05\x02\x00\x01\x00\x00\x00\x00\x00\x00"s}},
              refused, "the proxy refuses: connection not allowed"),
        socks("SOCKS, an address of an unknown type",
              {{greeting, welcome}, {by_name, "\x05\x00\x00\x09\x00"s}}, refused,
              "the proxy names an address of no known type"),
        socks_here("SOCKS, the second address",
                   {{greeting, welcome},
                    {"\x05\x01\x00\x04"s + std::string(15, '\0') + "\x01\x01\xbb"s, "\x05\x04"s},
                    {greeting, welcome},
                    {"\x05\x01\x00\x01\x01\x02\x03\x04\x01\xbb"s, done}},
                   open, {}, 2),
    };
    for (const auto &row : rows) {
        for (const std::size_t piece : {std::size_t(1), std::size_t(100000)})
            play(row, piece);
    }
}

TEST(ProxyTickets, AreTheSystems) {
    constexpr const char *tickets = "http://tickets.test:1", *none = "http://p.test:1";
    const auto says = [](const std::string &scheme, const std::string &token) {
        const auto text = encode_base64(std::as_bytes(std::span(token)));
        return connect_with("Proxy-Authorization: " + scheme + " " + std::string(text) +
                            "\r\n\r\n");
    };
    const std::string plain = connect_with("\r\n"), consent = "HTTP/1.1 200 Fine\r\n\r\nEARLY",
                      basic = connect_with("Proxy-Authorization: Basic ZXZlOnNlY3JldA==\r\n\r\n"),
                      more = "NTLM Z28gb24=", refuses = "the proxy refuses the log-in";
    const DialogueRow rows[] = {
        DialogueRow("the strongest, by the user's ticket", tickets, nullptr,
                    {{plain, wants("Basic, NTLM, Negotiate, Digest nonce=n")},
                     {says("Negotiate", "HTTP@tickets.test 1"), consent}},
                    Next::open),
        DialogueRow("by name and password, from token to token on one connection", none, "ann",
                    {{plain, wants("NTLM", "Connection: close\r\n")},
                     {says("NTLM", "HTTP@p.test ann 1"), wants(more)},
                     {says("NTLM", "HTTP@p.test ann 2"), consent}},
                    Next::open, {}, 2),
        DialogueRow("no ticket", none, nullptr, {{plain, wants("Negotiate, Basic")}}, Next::log_in,
                    "the proxy wants a log-in (Negotiate: words 2)"),
        DialogueRow("no such user there, who is not named", none, "eve",
                    {{plain, wants("Negotiate, NTLM, Basic")}, {basic, wants("Basic")}},
                    Next::log_in, refuses + " (Negotiate: words 2; NTLM: status 13)"),
        DialogueRow("a ticket refused, then the password: neither is said again", tickets, "ann",
                    {{plain, wants("Negotiate, NTLM, Basic")},
                     {says("Negotiate", "HTTP@tickets.test 1"), wants("Negotiate, NTLM, Basic")},
                     {says("NTLM", "HTTP@tickets.test ann 1"), wants("Negotiate, NTLM, Basic")}},
                    Next::log_in, refuses),
        DialogueRow("a ticket refused: not said in another way", tickets, nullptr,
                    {{plain, wants("Negotiate, NTLM")},
                     {says("Negotiate", "HTTP@tickets.test 1"), wants("Negotiate, NTLM")}},
                    Next::log_in, refuses),
        DialogueRow(
            "a token that is no base64", tickets, nullptr,
            {{plain, wants("NTLM")}, {says("NTLM", "HTTP@tickets.test 1"), wants("NTLM Z28gb24")}},
            Next::log_in, refuses + " (NTLM: the proxy's token is mangled)"),
        DialogueRow(
            "a token that is none", tickets, nullptr,
            {{plain, wants("NTLM")}, {says("NTLM", "HTTP@tickets.test 1"), wants("NTLM YmFk")}},
            Next::log_in, refuses + " (NTLM: words 1)"),
        DialogueRow("tokens without end", tickets, nullptr,
                    {{plain, wants("NTLM")},
                     {says("NTLM", "HTTP@tickets.test 1"), wants(more)},
                     {says("NTLM", "HTTP@tickets.test 2"), wants(more)},
                     {says("NTLM", "HTTP@tickets.test 3"), wants(more)},
                     {says("NTLM", "HTTP@tickets.test 4"), wants(more)}},
                    Next::log_in, refuses),
    };
    for (const auto &row : rows)
        play(row, 100000);
}

} // namespace

} // namespace kavro
