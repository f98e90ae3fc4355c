// rbtree.cpp -- the red-black tree that indexes the external heap's blocks: nodes embedded in
// the records they index, parent links, equal nodes to the left.

#include "audio/hsl/extheap_local.h"

namespace {

// A missing child counts as black, so null may be passed.
bool is_red(const RBNode* n) { return n && n->colour == RBT_RED; }

// Lifts x's right child, which must exist, into x's place. The child's left subtree lies between
// the two in order, so it becomes x's right subtree and the tree's order is kept.
void rotate_left(RBTree* t, RBNode* x) {
  RBNode* y = x->right;
  x->right = y->left;
  if (y->left) y->left->parent = x;
  y->parent = x->parent;
  if (!x->parent)
    t->root = y;
  else if (x == x->parent->left)
    x->parent->left = y;
  else
    x->parent->right = y;
  y->left = x;
  x->parent = y;
}

// The mirror of rotate_left; here x's left child must exist.
void rotate_right(RBTree* t, RBNode* x) {
  RBNode* y = x->left;
  x->left = y->right;
  if (y->right) y->right->parent = x;
  y->parent = x->parent;
  if (!x->parent)
    t->root = y;
  else if (x == x->parent->right)
    x->parent->right = y;
  else
    x->parent->left = y;
  y->right = x;
  x->parent = y;
}

// Puts v where u stands (u's subtrees are the caller's business).
void transplant(RBTree* t, RBNode* u, RBNode* v) {
  if (!u->parent)
    t->root = v;
  else if (u == u->parent->left)
    u->parent->left = v;
  else
    u->parent->right = v;
  // A null v has nowhere to record its parent, which is why RBT_RemoveNode tracks x_parent
  // separately.
  if (v) v->parent = u->parent;
}

RBNode* minimum(RBNode* n) {
  while (n->left) n = n->left;
  return n;
}

RBNode* maximum(RBNode* n) {
  while (n->right) n = n->right;
  return n;
}

// Restores the colours after a black node left the path below parent (x, possibly null, took
// its place as parent's child).
void remove_fixup(RBTree* t, RBNode* x, RBNode* parent) {
  // Paths through x are one black node short. A red x ends the loop because painting it black
  // below makes up for it; at the root the shortage is the same for all paths and so does no harm.
  while (x != t->root && !is_red(x)) {
    if (x == parent->left) {
      // The sibling cannot be null: x's side lacks a black node, so the other side has at least
      // one.
      RBNode* w = parent->right;
      // A red sibling is rotated above the parent, which gives x a black sibling and leaves the
      // black counts as they were.
      if (is_red(w)) {
        w->colour = RBT_BLACK;
        parent->colour = RBT_RED;
        rotate_left(t, parent);
        w = parent->right;
      }
      // Reddening the sibling takes a black node from its side as well, so the shortage moves up
      // to the parent.
      if (!is_red(w->left) && !is_red(w->right)) {
        w->colour = RBT_RED;
        x = parent;
        parent = x->parent;
      } else {
        // Only the inner child is red. Turning w moves the red to the outer side, where the last
        // rotation needs it.
        if (!is_red(w->right)) {
          w->left->colour = RBT_BLACK;
          w->colour = RBT_RED;
          rotate_right(t, w);
          w = parent->right;
        }
        // The rotation adds a black node on x's side and the subtree's top keeps its old colour,
        // so nothing above is affected and setting x to the root ends the loop.
        w->colour = parent->colour;
        parent->colour = RBT_BLACK;
        if (w->right) w->right->colour = RBT_BLACK;
        rotate_left(t, parent);
        x = t->root;
      }
    } else {
      // The same cases with left and right exchanged.
      RBNode* w = parent->left;
      if (is_red(w)) {
        w->colour = RBT_BLACK;
        parent->colour = RBT_RED;
        rotate_right(t, parent);
        w = parent->left;
      }
      if (!is_red(w->left) && !is_red(w->right)) {
        w->colour = RBT_RED;
        x = parent;
        parent = x->parent;
      } else {
        if (!is_red(w->left)) {
          w->right->colour = RBT_BLACK;
          w->colour = RBT_RED;
          rotate_left(t, w);
          w = parent->left;
        }
        w->colour = parent->colour;
        parent->colour = RBT_BLACK;
        if (w->left) w->left->colour = RBT_BLACK;
        rotate_right(t, parent);
        x = t->root;
      }
    }
  }
  if (x) x->colour = RBT_BLACK;
}

}  // namespace

void RBT_Init(RBTree* tree, RBTNodeCompare compareNodes, RBTKeyCompare compareKey) {
  tree->root = nullptr;
  tree->compareNodes = compareNodes;
  tree->compareKey = compareKey;
}

void RBT_InsertNode(RBTree* t, RBNode* z) {
  RBNode* parent = nullptr;
  RBNode* at = t->root;
  bool left = true;
  while (at) {
    parent = at;
    // Going left on equality puts the new node before all nodes equal to it.
    left = t->compareNodes(z, at) <= 0;
    at = left ? at->left : at->right;
  }
  z->parent = parent;
  z->left = z->right = nullptr;
  // A red leaf changes no black count; the one rule it can break inside the tree is that a red
  // node has no red child.
  z->colour = RBT_RED;
  if (!parent)
    t->root = z;
  else if (left)
    parent->left = z;
  else
    parent->right = z;

  while (is_red(z->parent)) {
    RBNode* p = z->parent;
    RBNode* g = p->parent;  // exists: a red node is never the root
    if (p == g->left) {
      RBNode* uncle = g->right;
      // With a red uncle, recolouring is enough, but the now red grandparent may clash with its
      // own parent, so the check goes on from there.
      if (is_red(uncle)) {
        p->colour = uncle->colour = RBT_BLACK;
        g->colour = RBT_RED;
        z = g;
        continue;
      }
      // An inner grandchild is first rotated to the outside, since the rotation at g only repairs
      // an outer one. z and p change roles, so p is read again.
      if (z == p->right) {
        z = p;
        rotate_left(t, z);
        p = z->parent;
      }
      p->colour = RBT_BLACK;
      g->colour = RBT_RED;
      rotate_right(t, g);
    } else {
      RBNode* uncle = g->left;
      if (is_red(uncle)) {
        p->colour = uncle->colour = RBT_BLACK;
        g->colour = RBT_RED;
        z = g;
        continue;
      }
      if (z == p->left) {
        z = p;
        rotate_right(t, z);
        p = z->parent;
      }
      p->colour = RBT_BLACK;
      g->colour = RBT_RED;
      rotate_left(t, g);
    }
  }
  t->root->colour = RBT_BLACK;
}

void RBT_RemoveNode(RBTree* t, RBNode* z) {
  RBNode* x;
  RBNode* x_parent;
  u32 removed_colour = z->colour;
  if (!z->left) {
    x = z->right;
    x_parent = z->parent;
    transplant(t, z, z->right);
  } else if (!z->right) {
    x = z->left;
    x_parent = z->parent;
    transplant(t, z, z->left);
  } else {
    // The successor y has no left child, so it can leave its place by moving up its right child,
    // and then stand in for z.
    RBNode* y = minimum(z->right);
    // y takes over z's colour, so the colour lost from the tree is the one y had in its old place.
    removed_colour = y->colour;
    x = y->right;
    if (y->parent == z) {
      // y moves up with its right child still attached, so x's parent is y and not z, which is
      // leaving.
      x_parent = y;
    } else {
      x_parent = y->parent;
      transplant(t, y, y->right);
      y->right = z->right;
      y->right->parent = y;
    }
    transplant(t, z, y);
    y->left = z->left;
    y->left->parent = y;
    y->colour = z->colour;
  }
  if (removed_colour == RBT_BLACK) remove_fixup(t, x, x_parent);
  z->parent = z->left = z->right = nullptr;
}

RBNode* RBN_GetNextNode(RBNode* n) {
  if (n->right) return minimum(n->right);
  RBNode* p = n->parent;
  // Climbing ends at the first ancestor reached from its left side; null means that n was the last
  // node.
  while (p && n == p->right) {
    n = p;
    p = p->parent;
  }
  return p;
}

RBNode* RBN_GetPreviousNode(RBNode* n) {
  if (n->left) return maximum(n->left);
  RBNode* p = n->parent;
  while (p && n == p->left) {
    n = p;
    p = p->parent;
  }
  return p;
}

RBNode* RBTK_FindQuickNodeEqualToKey(const RBTree* t, const void* key) {
  RBNode* n = t->root;
  while (n) {
    const int c = t->compareKey(key, n);
    // Among equal nodes this is the one met first on the way down, which need not be the first in
    // order.
    if (c == 0) return n;
    n = c < 0 ? n->left : n->right;
  }
  return nullptr;
}

void RBTK_GetPrevNextToKey(const RBTree* t, const void* key, RBNode** below, RBNode** atOrAbove) {
  RBNode* lo = nullptr;
  RBNode* hi = nullptr;
  for (RBNode* n = t->root; n;) {
    // An equal node is noted and the search still goes left. For nodes 10, 20, 20, 30 and key 20,
    // below is 10 and atOrAbove is the first 20. Either result is null when there is no such node.
    if (t->compareKey(key, n) <= 0) {
      hi = n;
      n = n->left;
    } else {
      lo = n;
      n = n->right;
    }
  }
  if (below) *below = lo;
  if (atOrAbove) *atOrAbove = hi;
}
