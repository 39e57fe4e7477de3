/*
 * Builds the link over a scripted transport, which the base class takes over, and binds the
 * test-visible records to the transport's own.
 */
#include "testing/ScriptedLink.h"

#include <memory>

CScriptedLink::CScriptedLink(CSystem& system) : CScriptedLink(system, new CScriptedTransport) {}

CScriptedLink::CScriptedLink(CSystem& system, CScriptedTransport* script)
    : CProgrammerLink(system, std::unique_ptr<CTransport>(script)),
      m_script(*script),
      written(script->written),
      waits(script->waits),
      protocolErrors(script->protocolErrors),
      purges(script->purges) {}
