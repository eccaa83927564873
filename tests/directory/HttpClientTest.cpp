#include "directory/HttpClient.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "LoopbackServer.h"
#include "platform/Event.h"
#include "platform/Thread.h"

using namespace vexacast;

namespace {

const char* kExpectedHeaders =
    " HTTP/1.0\r\n"
    "Accept: image/gif, image/x-bitmap, image/jpeg, image/pjpeg, application/vnd.ms-powerpoint, "
    "application/vnd.ms-excel, application/msword, application/x-comet, */*\r\n"
    "Accept-Language: en\r\n"
    "Accept-Encoding: gzip, deflate\r\n"
    "Cache-Control: no-cache\r\n"
    "Proxy-Connection: Keep-Alive\r\n"
    "User-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows NT; DigExt; DTS Agent;)\r\n"
    "Host: ";

}  // namespace

TEST(HttpClient, UrlsRefusedOrAttempted)
{
    std::string host64 = std::string(64 - 8, 'a') + ".invalid";
    const struct {
        std::string url;
        bool isNull;
        int32_t code;
        const char* message;
    } cases[] = {
        {"", true, kHttpErrorNoUrl, "Error, ERR_URLNOTHING."},
        {"", false, kHttpErrorNoUrl, "Error, ERR_URLNOTHING."},
        {"http://127.0.0.1:0/" + std::string(256 - 19, 'a'), false, kHttpErrorTooLong, "Error, ERR_URLTOOLONG."},
        {"http:/x", false, kHttpErrorProtocol, "Error, ERR_PROTOPARSE."},
        {"http://host:/x", false, kHttpErrorProtocol, "Error, ERR_PROTOPARSE."},
        {"http://", false, kHttpErrorBadHost, "Error, ERR_BADHOST."},
        {"http://a" + host64 + "/", false, kHttpErrorBadHost, "Error, ERR_BADHOST."},  // 65 characters
        {"http://host:99999/", false, kHttpErrorBadPort, "Error, ERR_BADPORT."},
        {"http://host:", false, kHttpErrorBadPort, "Error, ERR_BADPORT."},
        {"http://host:-5/", false, kHttpErrorBadPort, "Error, ERR_BADPORT."},
        // Attempted: these get as far as the network.
        {"http://127.0.0.1:0/" + std::string(255 - 19, 'a'), false, kHttpErrorSystem, "Error when connect."},
        {"http://" + host64 + "/", false, kHttpErrorBadHost, "Error when resolve host."},
    };
    for (const auto& c : cases) {
        HttpClient client;
        EXPECT_EQ(client.Get(c.isNull ? nullptr : c.url.c_str()), nullptr) << c.url;
        EXPECT_EQ(client.ErrorCode(), c.code) << c.url;
        EXPECT_STREQ(client.ErrorText(), c.message) << c.url;
        EXPECT_EQ(client.Response(), nullptr);
        EXPECT_EQ(client.ResponseSize(), 0u);
    }
}

TEST(HttpClient, NetworkFailuresCarryTheSystemsErrorNumber)
{
    HttpClient client;
    EXPECT_EQ(client.Get("http://127.0.0.1:0/x"), nullptr);
    EXPECT_EQ(client.ErrorCode(), kHttpErrorSystem);
    EXPECT_STREQ(client.ErrorText(), "Error when connect.");
    EXPECT_NE(client.ErrorDetail(), 0);

    EXPECT_EQ(client.Get("http://no-such-directory.invalid/wavorra/proflist.asp"), nullptr);
    EXPECT_EQ(client.ErrorCode(), kHttpErrorBadHost);
    EXPECT_STREQ(client.ErrorText(), "Error when resolve host.");
    EXPECT_NE(client.ErrorDetail(), 0);
}

TEST(HttpClient, SendsTheRequestPiecesInOrder)
{
    const struct {
        std::string urlRest;  // after the server's address
        bool withScheme;
        const char* target;
    } cases[] = {
        {"", true, "/"},
        {"/wavorra/proflist.asp?a=1&b", true, "/wavorra/proflist.asp?a=1&b"},
        {"/x/y", false, "/x/y"},
    };
    for (const auto& c : cases) {
        LoopbackServer server(LoopbackServer::Mode::Answer, "HTTP/1.0 200 OK\r\n\r\nok");
        std::string url = server.Url(c.urlRest);
        if (!c.withScheme) {
            url = url.substr(7);
        }
        HttpClient client;
        ASSERT_NE(client.Get(url.c_str()), nullptr) << url << ": " << client.ErrorText();
        ASSERT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(server.Requests()[0],
                  std::string("GET ") + c.target + kExpectedHeaders + "127.0.0.1\r\n\r\n");
    }
}

TEST(HttpClient, HostLineCarriesTheNameWithoutPort)
{
    LoopbackServer server(LoopbackServer::Mode::Answer, "HTTP/1.0 200 OK\r\n\r\n");
    HttpClient client;
    std::string url = "http://localhost:" + std::to_string(server.port()) + "/p";
    ASSERT_NE(client.Get(url.c_str()), nullptr) << client.ErrorText();
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0], std::string("GET /p") + kExpectedHeaders + "localhost\r\n\r\n");
}

TEST(HttpClient, ReturnsTheWholeResponse)
{
    // Longer than several reads, with every byte value but zero.
    std::string response = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";
    for (int i = 0; i < 5000; ++i) {
        response += static_cast<char>(1 + i % 255);
    }
    LoopbackServer server(LoopbackServer::Mode::Answer, response, 2);
    HttpClient client;
    EXPECT_EQ(client.Get("http:/x"), nullptr);  // an earlier failure stays recorded

    for (int round = 0; round < 2; ++round) {  // a second Get replaces the first response
        char* got = client.Get(server.Url("/").c_str());
        ASSERT_NE(got, nullptr) << client.ErrorText();
        EXPECT_EQ(client.Response(), got);
        ASSERT_EQ(client.ResponseSize(), response.size());
        EXPECT_EQ(std::memcmp(got, response.data(), response.size()), 0);
        EXPECT_EQ(got[response.size()], '\0');
    }
    EXPECT_EQ(client.ErrorCode(), kHttpErrorProtocol);
    client.ReleaseResponse();
    EXPECT_EQ(client.Response(), nullptr);
    EXPECT_EQ(client.ResponseSize(), 0u);
}

TEST(HttpClient, ResponsesEndAtTheCap)
{
    const std::string head = "HTTP/1.0 200 OK\r\n\r\n";
    const uint32_t cap = HttpClient::kMaxResponseBytes;
    const struct {
        const char* name;
        LoopbackServer::Mode mode;
        uint32_t size;  // of the response sent before the close; Endless sends more after it
        bool whole;
    } cases[] = {
        {"exactly the cap", LoopbackServer::Mode::Answer, cap, true},
        {"one byte past the cap", LoopbackServer::Mode::Answer, cap + 1, false},
        {"a server that never stops sending", LoopbackServer::Mode::Endless, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string response = head;
        response.resize(c.size > head.size() ? c.size : head.size(), 'x');
        LoopbackServer server(c.mode, response);
        HttpClient client;
        char* got = client.Get(server.Url("/").c_str());
        if (c.whole) {
            ASSERT_NE(got, nullptr) << client.ErrorText();
            EXPECT_EQ(client.ResponseSize(), c.size);
            EXPECT_EQ(std::string(got, c.size), response);
            continue;
        }
        EXPECT_EQ(got, nullptr);
        EXPECT_EQ(client.Response(), nullptr);
        EXPECT_EQ(client.ErrorCode(), kHttpErrorSystem);
        EXPECT_EQ(client.ErrorDetail(), EMSGSIZE);
        EXPECT_STREQ(client.ErrorText(), "Error when memory alloc.");
        if (c.mode == LoopbackServer::Mode::Endless) {
            EXPECT_TRUE(server.WaitForClientGone(10000)) << "the connection is closed at the cap";
        }
    }
}

TEST(HttpClient, ServerClosingWithoutAByteGivesNoResponse)
{
    LoopbackServer server(LoopbackServer::Mode::CloseAtOnce);
    HttpClient client;
    EXPECT_EQ(client.Get(server.Url("/").c_str()), nullptr);
    EXPECT_EQ(client.ErrorCode(), kHttpErrorSystem);
    EXPECT_EQ(client.ErrorDetail(), 0);
    EXPECT_STREQ(client.ErrorText(), "Error when recieve.");
}

TEST(HttpClient, SilentServerEndsWithTheReceiveTimeOut)
{
    LoopbackServer server(LoopbackServer::Mode::Stall);
    HttpClient client;
    client.SetReceiveTimeout(200);
    EXPECT_EQ(client.Get(server.Url("/").c_str()), nullptr);
    EXPECT_EQ(client.ErrorCode(), kHttpErrorSystem);
    EXPECT_NE(client.ErrorDetail(), 0);
    EXPECT_STREQ(client.ErrorText(), "Error when recieve.");
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(server.WaitForClientGone(10000));
}

namespace {

struct AbortAfterRequest {
    LoopbackServer* server;
    HttpClient* client;
};

uint32_t AbortWhenRequested(void* argument)
{
    auto* job = static_cast<AbortAfterRequest*>(argument);
    if (job->server->WaitForRequests(1, 10000)) {
        job->client->Abort();
    }
    return 0;
}

}  // namespace

TEST(HttpClient, AbortBreaksABlockedReceive)
{
    LoopbackServer server(LoopbackServer::Mode::Stall);
    HttpClient client;  // the default 90 s time-out: only the abort can end this Get soon
    AbortAfterRequest job{&server, &client};
    std::unique_ptr<platform::Thread> aborter = platform::Thread::Start(AbortWhenRequested, &job);
    ASSERT_NE(aborter, nullptr);
    EXPECT_EQ(client.Get(server.Url("/").c_str()), nullptr);
    EXPECT_TRUE(aborter->Join(platform::kInfinite));
    EXPECT_EQ(client.ErrorCode(), kHttpErrorSystem);
    EXPECT_EQ(client.ErrorDetail(), platform::kSocketAborted);
    EXPECT_STREQ(client.ErrorText(), "Error when recieve.");
    EXPECT_TRUE(server.WaitForClientGone(10000));

    // Once aborted, a client does not connect again.
    EXPECT_EQ(client.Get(server.Url("/").c_str()), nullptr);
    EXPECT_STREQ(client.ErrorText(), "Error when connect.");
    EXPECT_EQ(client.ErrorDetail(), platform::kSocketAborted);
}
