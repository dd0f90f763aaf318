// Agent completion records drawn from fixed byte buffers, checking the order and
// kind of every draw. Texts take their length from the last unread byte, so each
// fixture ends with the lengths of its texts, the first text's length last.
#include "agent/completions/response/arbitrary.h"

#include <gtest/gtest.h>

#include "random/record_guard.h"
#include "random/seed_bytes.h"

namespace kestrune::agent::completions::response {
namespace {

using Bytes = std::vector<uint8_t>;
using streaming::AgentCompletionChunk;
using streaming::MessageChunk;

template <class T>
std::string drawn(const Bytes& bytes) {
  krandom::Builder b(bytes);
  return serde::to_json(serde::arbitrary<T>(b));
}

TEST(ArbitraryAgentCompletion, UsedUpBufferGivesZeroValues) {
  EXPECT_EQ(
      drawn<AgentCompletionChunk>({}),
      R"({"id":"","agent_instance_hierarchy":"","agent_id":"","agent_full_id":"","created":0,)"
      R"("messages":[],"object":"agent.completion.chunk","upstream":"unknown"})");
  EXPECT_EQ(
      drawn<Usage>({}),
      R"({"completion_tokens":0,"prompt_tokens":0,"total_tokens":0,"cost":0.0,"total_cost":0.0,)"
      R"("upstream_duration_ms":{}})");
  EXPECT_EQ(
      drawn<MessageChunk>({}),
      R"({"role":"assistant","index":0,"created":0,"model":"","upstream_id":"","finish_reason":null})");
}

TEST(ArbitraryAgentCompletion, ChunkFieldsInDeclarationOrder) {
  Bytes bytes = {
      0x00,                                // agent_remote: absent
      0x0a, 0x00, 0x00, 0x00,              // created
      0x00,                                // messages: empty
      0xff, 0xff, 0xff, 0xff,              // object: the one-value tag still draws
      0x00,                                // usage: absent
      0xff, 0xff, 0xff, 0xff,              // upstream: the last of six
      0x01, 0x39, 0x30,                    // error: present, code 12345 from two bytes
      0x00, 0x02, 0x05, 0x00, 0x00, 0x00,  // message: a scalar, an integer, 5
      0x01, 'o',  'k',                     // continuation
      0x01, 0x01,                          // messages_queued: true
      0x02, 0x00, 0x00, 0x00, 0x00,  // text lengths: continuation, then the four ids backwards
  };
  EXPECT_EQ(
      drawn<AgentCompletionChunk>(bytes),
      R"({"id":"","agent_instance_hierarchy":"","agent_id":"","agent_full_id":"","created":10,)"
      R"("messages":[],"object":"agent.completion.chunk","upstream":"script",)"
      R"("error":{"code":12345,"message":5},"continuation":"ok","messages_queued":true})");
}

TEST(ArbitraryAgentCompletion, MessagesAreAssistantPiecesBelowHalfTheRange) {
  Bytes assistant = {
      0xff, 0xff, 0xff, 0x7f,              // the assistant form
      0x00, 0x00, 0x00, 0x00,              // role
      0x05, 0x00, 0x00, 0x00,              // index
      0x06, 0x00, 0x00, 0x00,              // created
      'm',                                 // model
      0x00, 0x00, 0x00, 0x00,              // reasoning, tool_calls, content, refusal: absent
      0x01, 0xff, 0xff, 0xff, 0xff,        // finish_reason: the last of five
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // logprobs .. request_message_ids: absent
      0x00, 0x01,                          // text lengths: upstream_id, model
  };
  EXPECT_EQ(drawn<MessageChunk>(assistant),
            R"({"role":"assistant","index":5,"created":6,"model":"m","upstream_id":"",)"
            R"("finish_reason":"error"})");
  Bytes tool = {
      0x00, 0x00, 0x00, 0x80,                    // the tool form
      0x00, 0x00, 0x00, 0x00,                    // role
      0x09, 0x00, 0x00, 0x00,                    // index
      0x00, 0x00, 0x00, 0x00,                    // content: a text
      0x00,                                      // metadata: absent
      0x01, 0x01, 0xff, 0xff, 0xff, 0xff, 0x00,  // request_message_ids: [-1]
      0x00, 0x00,                                // text lengths: tool_call_id, content
  };
  EXPECT_EQ(
      drawn<MessageChunk>(tool),
      R"({"role":"tool","index":9,"content":"","tool_call_id":"","request_message_ids":[-1]})");
}

TEST(ArbitraryAgentCompletion, UsageCountsDetailsCostsAndDurations) {
  Bytes bytes = {
      0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,  // the three counts
      0x01, 0x01, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x05, 0x00, 0x00,
      0x00,                                            // completion details
      0x00,                                            // prompt_tokens_details: absent
      0xe7, 0x84, 0x11, 0x55,                          // cost: the divisor itself, so 1
      0x00,                                            // cost_details: absent
      0x00, 0x00, 0x00, 0x00,                          // total_cost
      0x00, 0x01, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00,  // durations: claude_agent_sdk only
      0xe7, 0x84, 0x11, 0xd5,                          // cost_multiplier: -1
      0x01,                                            // is_byok
  };
  std::string shared =
      R"({"completion_tokens":1,"prompt_tokens":2,"total_tokens":3,)"
      R"("completion_tokens_details":{"accepted_prediction_tokens":4,"rejected_prediction_tokens":5},)"
      R"("cost":1.0,"total_cost":0.0,"upstream_duration_ms":{"claude_agent_sdk":7})";
  EXPECT_EQ(drawn<Usage>(bytes), shared + "}");
  EXPECT_EQ(drawn<UpstreamUsage>(bytes), shared + R"(,"cost_multiplier":-1.0,"is_byok":true})");
}

TEST(ArbitraryAgentCompletion, LogprobsWithBytesAndAlternatives) {
  Bytes bytes = {
      0x01, 0x01,              // content: present, one entry
      0x01, 0x01, 0x61, 0x00,  // its bytes: [97]
      0xe7, 0x84, 0x11, 0xd5,  // its logprob: -1
      0x01,                    // one alternative
      0x00, 0x00,              // without bytes or logprob
      0x00, 0x00,              // no more alternatives, no more entries
      0x00,                    // refusal: absent
      0x00, 0x00,              // text lengths: the alternative's token, the entry's token
  };
  EXPECT_EQ(drawn<Logprobs>(bytes),
            R"({"content":[{"token":"","bytes":[97],"logprob":-1.0,)"
            R"("top_logprobs":[{"token":"","bytes":null,"logprob":null}]}],"refusal":null})");
}

TEST(ArbitraryAgentCompletion, EverySeedGeneratesAndLeavesTheGuardsAsFound) {
  for (uint64_t seed = 0; seed < 300; ++seed) {
    std::vector<uint8_t> bytes = krandom::seed_to_bytes(seed);
    krandom::Builder b(bytes);
    AgentCompletionChunk first = serde::arbitrary<AgentCompletionChunk>(b);
    krandom::Builder again(bytes);
    EXPECT_EQ(serde::arbitrary<AgentCompletionChunk>(again), first);
  }
  EXPECT_EQ(krandom::RecordGuard<AgentCompletionChunk>::depth_for_tests(), 0u);
  EXPECT_EQ(krandom::RecordGuard<Usage>::depth_for_tests(), 0u);
}

}  // namespace
}  // namespace kestrune::agent::completions::response
