/*
 * Resamples an element's images on demand and keeps them until the scale, the keying or the number
 * of images changes. Such a change empties the cache and ends references returned earlier.
 */
#include "runtime/element_art.h"

const ScaledImage& scaled_art(ElementArt& art, const ElementState& state, const ElementHeader& record, int image,
                              bool keyed, double scale)
{
    if (art.scale != scale || art.keyed != keyed || art.images.size() != state.images.size()) {
        art.scale = scale, art.keyed = keyed;
        art.images.assign(state.images.size(), ScaledImage{});
        art.made.assign(state.images.size(), false);
    }
    if (!art.made[image]) {
        art.images[image] = scale_image(state.images[image], keyed, record.position.x, record.position.y, scale);
        art.made[image] = true;
    }
    return art.images[image];
}
