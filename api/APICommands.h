#pragma once
// The one table of the API's commands: the front door dispatches from it and the reference page
// (docs/API.md, served by the console) is written from it, so the two cannot drift apart.
#include <string>
#include <vector>

#include "api/APIRequest.h"

// A handler always leaves a complete reply (an ok or an error reply) in reply.
using APIHandler = void (*)(const APIRequest& req, std::string& reply);

struct APICommand {
  const char* Name;        // as registered; looked up without regard to case
  APIHandler Handler;
  const char* Family;      // the heading it is listed under on the reference page
  const char* Parameters;  // what it reads
  const char* Replies;     // what an ok reply holds
  const char* Errors;      // its error texts, in the order they are tested
};

// Every command, sorted by name.
const std::vector<APICommand>& APICommands();
// The command of that name in any mix of capitals; null when there is none.
const APICommand* FindAPICommand(const std::string& name);
// The reference page (Markdown): the front door's rules and every command with its fields, replies
// and errors.
std::string APIReferenceText();
