#include "platform/http_language_model.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <set>

#include "dialogue/llm_dialogue_generator.h"
#include "dialogue/llm_dialogue_line_schema.h"
#include "dialogue_test_support.h"
#include "platform/log.h"
#include "platform/testing/in_memory_defaults.h"
#include "platform/testing/loopback_server.h"
#include "platform/url_user_info.h"

namespace tw {
namespace {

// A blocking client over cpp-httplib: the completion runs before send() returns.
class BlockingHttpClient final : public HttpClient {
   public:
    void send(HttpRequest request, Completion completion) override {
        const auto schemeEnd = request.url.find("://");
        const auto pathStart = request.url.find('/', schemeEnd + 3);
        httplib::Client client(request.url.substr(0, pathStart));
        const auto timeout = std::chrono::milliseconds(static_cast<int>(request.timeoutSeconds * 1000));
        client.set_read_timeout(timeout);
        client.set_connection_timeout(timeout);
        httplib::Headers headers(request.headers.begin(), request.headers.end());
        lastTimeout = request.timeoutSeconds;
        auto result = client.Post(request.url.substr(pathStart), headers, request.body, "application/json");
        HttpResponse response;
        if (!result) {
            response.error = httplib::to_string(result.error());
            response.timedOut = result.error() == httplib::Error::Read;
        } else {
            response.status = result->status;
            response.body = result->body;
        }
        completion(std::move(response));
    }
    double lastTimeout = 0;
};

std::string chatAnswer(const std::string& content, const std::string& finish = "stop") {
    return dumpJson(OrderedJson{{"choices", OrderedJson::array({OrderedJson{
                                                {"index", 0},
                                                {"message", {{"role", "assistant"}, {"content", content}}},
                                                {"finish_reason", finish}}})}});
}

// What servers that enforce strict structured output demand: every object closed and
// every one of its properties required.
void expectStrictSchema(const OrderedJson& schema) {
    if (!schema.is_object() || !schema.contains("properties")) return;
    EXPECT_EQ(schema.value("additionalProperties", OrderedJson()), false);
    std::set<std::string> properties, required;
    for (const auto& property : schema["properties"].items()) {
        properties.insert(property.key());
        expectStrictSchema(property.value());
    }
    for (const auto& name : schema.value("required", OrderedJson::array())) required.insert(name);
    EXPECT_EQ(required, properties);
}

class HttpLanguageModelTest : public ::testing::Test {
   protected:
    void SetUp() override {
        log::setSinkForTesting([](std::string_view) {});
    }
    void TearDown() override { log::setSinkForTesting(nullptr); }

    LanguageModelResult ask() {
        HttpLanguageModel model(http, server.baseUrl());
        LanguageModelRequest request{"Be brief.", "Say hi.", LLMDialogueLineSchema::name,
                                     LLMDialogueLineSchema::generationSchema(), true};
        std::optional<LanguageModelResult> out;
        model.respond(request, [&](LanguageModelResult r) { out = std::move(r); });
        EXPECT_TRUE(out);
        return out.value_or(LanguageModelResult::failure("no completion"));
    }

    testing::LoopbackServer server;
    BlockingHttpClient http;
};

TEST_F(HttpLanguageModelTest, PostsAChatCompletionWithTheSchemaAndReadsTheAnswer) {
    testing::LoopbackRequest seen;
    server.setHandler([&](const testing::LoopbackRequest& request) {
        seen = request;
        return testing::LoopbackResponse{
            200, chatAnswer(R"({"text":"Hi!","tone":"cozy","generated_by":"llm","cache_key":"x"})")};
    });
    const LanguageModelResult result = ask();
    ASSERT_TRUE(result.content) << result.errorDescription;
    EXPECT_EQ((*result.content)["text"], "Hi!");

    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.path, "/v1/chat/completions");
    const OrderedJson body = parseJson(seen.body);
    EXPECT_FALSE(body.contains("model"));
    EXPECT_EQ(body["messages"][0], (OrderedJson{{"role", "system"}, {"content", "Be brief."}}));
    EXPECT_EQ(body["messages"][1]["role"], "user");
    EXPECT_EQ(body["messages"][1]["content"].get<std::string>().rfind("Say hi.\n\n", 0), 0u);
    EXPECT_EQ(body["response_format"]["type"], "json_schema");
    EXPECT_EQ(body["response_format"]["json_schema"]["name"], "LLMDialogueLineSchema");
    EXPECT_EQ(body["response_format"]["json_schema"]["schema"], LLMDialogueLineSchema::generationSchema());
    EXPECT_EQ(body["response_format"]["json_schema"]["strict"], true);
    expectStrictSchema(body["response_format"]["json_schema"]["schema"]);
    // The model may still answer that the line refers to no memory.
    EXPECT_EQ(body["response_format"]["json_schema"]["schema"]["properties"]["refers_to_memory_id"]["type"],
              OrderedJson::array({"string", "null"}));
    EXPECT_EQ(http.lastTimeout, HttpLanguageModel::kRequestTimeoutSeconds);
}

TEST_F(HttpLanguageModelTest, ContextOverflowsAreNamedAsSuch) {
    server.setHandler([](const testing::LoopbackRequest&) {
        return testing::LoopbackResponse{
            400,
            R"({"error":{"code":400,"message":"the request exceeds the available context size","type":"exceed_context_size_error"}})"};
    });
    EXPECT_NE(ask().errorDescription.find(kExceededContextWindow), std::string::npos);

    server.setHandler([](const testing::LoopbackRequest&) {
        return testing::LoopbackResponse{200, chatAnswer(R"({"text":"cut sho)", "length")};
    });
    EXPECT_NE(ask().errorDescription.find(kExceededContextWindow), std::string::npos);
}

TEST_F(HttpLanguageModelTest, OtherFailuresAreProviderErrors) {
    for (const auto& [status, body] : std::vector<std::pair<int, std::string>>{
             {500, R"({"error":"model not loaded"})"},
             {200, "not json"},
             {200, R"({"choices":[]})"},
             {200, chatAnswer("Sure! Here is a line: Hi")},
             {200, chatAnswer("[1,2]")},
         }) {
        server.setHandler([&](const testing::LoopbackRequest&) {
            return testing::LoopbackResponse{status, body};
        });
        const LanguageModelResult result = ask();
        EXPECT_FALSE(result.content) << body;
        EXPECT_EQ(result.errorDescription.find(kExceededContextWindow), std::string::npos) << body;
        EXPECT_FALSE(result.errorDescription.empty()) << body;
    }
}

TEST_F(HttpLanguageModelTest, DrivesTheGeneratorEndToEnd) {
    server.setHandler([](const testing::LoopbackRequest&) {
        return testing::LoopbackResponse{
            200,
            chatAnswer(
                R"({"text":"Bell hit clean.","tone":"Proud","refers_to_memory_id":null,"generated_by":"x","cache_key":"y"})")};
    });
    testing::InMemoryDefaults defaults;
    auto generator =
        LLMDialogueGenerator::create(std::make_shared<HttpLanguageModel>(http, server.baseUrl() + "/v1/"),
                                     defaults, std::make_unique<InlineSerialExecutor>());
    std::optional<GenerationOutcome> outcome;
    generator->generate(testing::makeRequest(), [&](GenerationOutcome o) { outcome = std::move(o); });
    ASSERT_TRUE(outcome && outcome->line);
    EXPECT_EQ(outcome->line->text, "Bell hit clean.");
    EXPECT_EQ(outcome->line->tone, AgentDialogueTone::proud);
    EXPECT_FALSE(outcome->line->refers_to_memory_id);
    EXPECT_TRUE(defaults.boolForKey(LLMDialogueGenerator::succeededKey));
}

TEST(HttpLanguageModelConfig, ReadsTheBaseUrlFromTheEnvironment) {
    std::vector<std::string> lines;
    log::setSinkForTesting([&](std::string_view line) { lines.emplace_back(line); });
    ::setenv(HttpLanguageModel::kBaseUrlVariable, "alice:s3cretpw@127.0.0.1:19400", 1);
    EXPECT_FALSE(HttpLanguageModel::baseUrlFromEnvironment());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find("s3cretpw"), std::string::npos) << lines[0];
    ::unsetenv(HttpLanguageModel::kBaseUrlVariable);
    EXPECT_FALSE(HttpLanguageModel::baseUrlFromEnvironment());
    ::setenv(HttpLanguageModel::kBaseUrlVariable, "  ", 1);
    EXPECT_FALSE(HttpLanguageModel::baseUrlFromEnvironment());
    ::setenv(HttpLanguageModel::kBaseUrlVariable, "localhost:8080", 1);
    EXPECT_FALSE(HttpLanguageModel::baseUrlFromEnvironment());
    ::setenv(HttpLanguageModel::kBaseUrlVariable, "http://127.0.0.1:8080 ", 1);
    EXPECT_EQ(HttpLanguageModel::baseUrlFromEnvironment(),
              std::optional<std::string>("http://127.0.0.1:8080"));
    ::unsetenv(HttpLanguageModel::kBaseUrlVariable);
    log::setSinkForTesting(nullptr);

    EXPECT_EQ(HttpLanguageModel::endpointUrl("http://h:1"), "http://h:1/v1/chat/completions");
    EXPECT_EQ(HttpLanguageModel::endpointUrl("http://h:1/v1/"), "http://h:1/v1/chat/completions");
}

TEST(UrlUserInfo, IsLeftOutWhereverTheUrlIsShown) {
    const std::string withheld = "(address withheld: it may hold a password)";
    for (const auto& [url, shown] : std::vector<std::pair<std::string, std::string>>{
             {"http://alice:s3cret@127.0.0.1:19400", "http://127.0.0.1:19400"},
             {"https://alice@host/v1/", "https://host/v1/"},
             {"http://a:p@ss@host:80/v1", "http://host:80/v1"},
             {"http://alice:p%2F%3F%23%40ss@host/v1", "http://host/v1"},
             {"http://alice:s3cret@[::1]:8080/v1", "http://[::1]:8080/v1"},
             {"alice:s3cret@host:80", "host:80"},
             {"http://127.0.0.1:8080/v1", "http://127.0.0.1:8080/v1"},
             {"", ""},
             // A raw "/", "?" or "#" before the last "@": it may be in the password.
             {"http://alice:pa/ss@127.0.0.1:8080/v1", "http://" + withheld},
             {"http://alice:pa?ss@host", "http://" + withheld},
             {"https://alice:pa#ss@[::1]:8080", "https://" + withheld},
             {"http://a:p@ss@host/x?to=b@c", "http://" + withheld},
             {"http://127.0.0.1:8080/v1?user=a@b", "http://" + withheld},
             {"alice:pa/ss@host:80", withheld},
             {"alice:s3cret@host/x?next=http://y", "host/x?next=http://y"},
             // A fullwidth or small "@", raw or percent-encoded, that a reader may take for "@".
             {"http://alice:s3cret\uFF20127.0.0.1:8080/v1", "http://" + withheld},
             {"https://alice:s3cret\uFE6Bhost", "https://" + withheld},
             {"http://alice:s3cret%EF%BC%A0host/v1", "http://" + withheld},
             {"alice:s3cret%ef%b9%abhost", withheld},
             {"http://a:p@ss\uFF20host/v1", "http://" + withheld},
         }) {
        EXPECT_EQ(withoutUserInfo(url), shown) << url;
    }
}

}  // namespace
}  // namespace tw
