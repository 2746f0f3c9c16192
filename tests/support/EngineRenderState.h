/*
 * Gives a test cleared render fields on the process-wide engine and puts the old values back when
 * the scope ends. Construction copies a fixed set of fields into Kept and then clears them;
 * destruction assigns the copies back over whatever the test left there. Fields outside that set
 * are neither cleared nor restored. Objects of this class must end in reverse order of creation,
 * as nested scopes do, or an older state would be overwritten.
 */
#pragma once

#include "assets/GameEngine.h"
#include "image/Material.h"
#include "image/PostEffect.h"
#include "image/Shader.h"
#include "io/Buffer.h"
#include "scene/Mesh.h"

#include <memory>
#include <set>

namespace Vornek::Testing
{
    // The engine-wide render state a frame changes, emptied for the test and put back afterwards, so every test
    // sees a first render of the process.
    class EngineRenderState
    {
    public:
        // The initialiser list takes the copy before the body clears anything.
        EngineRenderState() : engine(*Core::GetGameEngine()), kept(engine)
        {
            // Resetting these handles does not destroy what they held, because kept still shares
            // it.
            engine.defaultmaterial.reset();
            engine.fullscreenquad.reset();
            engine.refractioneffect.reset();
            engine.iblfiltershader.reset();
            engine.fifthshader.reset();
            engine.keptobjects.clear();
            engine.shadersready = false;
            engine.animationbuffer.reset();
            engine.animationbufferstate = 0;
            engine.pendingskeletons.clear();
            engine.pendingtextures.clear();
            engine.pendingmeshes.clear();
            engine.multithreaded = false;
        }
        // Also runs when a failed ASSERT leaves the test early.
        ~EngineRenderState()
        {
            engine.defaultmaterial = kept.defaultmaterial;
            engine.fullscreenquad = kept.fullscreenquad;
            engine.refractioneffect = kept.refractioneffect;
            engine.iblfiltershader = kept.iblfiltershader;
            engine.fifthshader = kept.fifthshader;
            // Assignment replaces the whole set, so objects the test added drop out instead of
            // mixing with the old ones.
            engine.keptobjects = kept.keptobjects;
            engine.shadersready = kept.shadersready;
            engine.animationbuffer = kept.animationbuffer;
            engine.animationbufferstate = kept.animationbufferstate;
            engine.pendingskeletons = kept.pendingskeletons;
            engine.pendingtextures = kept.pendingtextures;
            engine.pendingmeshes = kept.pendingmeshes;
            engine.multithreaded = kept.multithreaded;
        }
        // A copy would restore the same fields a second time when it ends.
        EngineRenderState(const EngineRenderState&) = delete;
        EngineRenderState& operator=(const EngineRenderState&) = delete;

    private:
        // A new field needs an entry here, a clearing line in the constructor and an assignment in
        // the destructor.
        struct Kept
        {
            explicit Kept(Core::GameEngine& e)
                : defaultmaterial(e.defaultmaterial), fullscreenquad(e.fullscreenquad),
                  refractioneffect(e.refractioneffect), iblfiltershader(e.iblfiltershader),
                  fifthshader(e.fifthshader), keptobjects(e.keptobjects), shadersready(e.shadersready),
                  animationbuffer(e.animationbuffer), animationbufferstate(e.animationbufferstate),
                  pendingskeletons(e.pendingskeletons), pendingtextures(e.pendingtextures),
                  pendingmeshes(e.pendingmeshes), multithreaded(e.multithreaded)
            {
            }
            std::shared_ptr<Material> defaultmaterial;
            std::shared_ptr<Mesh> fullscreenquad;
            std::shared_ptr<PostEffect> refractioneffect;
            std::shared_ptr<Shader> iblfiltershader, fifthshader;
            std::set<std::shared_ptr<Object>> keptobjects;
            bool shadersready;
            std::shared_ptr<Buffer> animationbuffer;
            int animationbufferstate;
            // decltype takes the container types from the engine, so these copies follow a change
            // there.
            decltype(Core::GameEngine::pendingskeletons) pendingskeletons;
            decltype(Core::GameEngine::pendingtextures) pendingtextures;
            decltype(Core::GameEngine::pendingmeshes) pendingmeshes;
            bool multithreaded;
        };

        // Must stay declared before kept, which is initialised through this reference.
        Core::GameEngine& engine;
        Kept kept;
    };
}
