#pragma once
/*  The offline render job held by the processor while a WAV render runs.
    Owned by TessaranProcessor::renderJob under the render lock. */

struct RenderJob
{
};
