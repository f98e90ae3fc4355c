# The renderer kit's object model: engine, plug-in registries, streams, frames, textures,
# geometry, clumps, world, animation hierarchy, skin and material effects.
list(APPEND DF_SOURCES rw_engine.cpp rw_stream.cpp rw_math.cpp rw_frame.cpp rw_texture.cpp
     rp_geometry.cpp rp_clump.cpp rp_world.cpp rp_hanim.cpp rp_skin.cpp
     rp_matfx.cpp)
