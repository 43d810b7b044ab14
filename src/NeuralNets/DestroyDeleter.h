#ifndef RUVO_NEURALNETS_DESTROYDELETER_H
#define RUVO_NEURALNETS_DESTROYDELETER_H

// Layers and matrices are released through their Destroy operation. This deleter lets a
// std::unique_ptr own one while it is being built or read, so a throw on the way releases it:
//
//   std::unique_ptr<TBasicLayer, DestroyDeleter> layer(new TSimpleLayer(net, index, count));
//   ...                                  // may throw
//   net->layers[index] = layer.release();

namespace ruvo {

struct DestroyDeleter {
    template <class T>
    void operator()(T* p) const {
        p->Destroy();
    }
};

}  // namespace ruvo

#endif
