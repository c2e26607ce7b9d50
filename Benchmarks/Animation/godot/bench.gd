# 1,000 skeletons, each a chain of six bones animated by an AnimationTree
# whose BlendSpace1D blends three clips by "Speed", as in
# Benchmarks/Animation/AnimatorBenchmarks.cpp. Every tree is advanced by hand
# with a fixed step, and only those advance() calls are timed: sampling,
# blending and the bones' pose writes. The skeletons' global poses are left
# to the engine's deferred update, as the C++ side leaves world matrices
# lazy; the "with global poses" line adds forcing them.
# With the argument "player" each skeleton gets an AnimationPlayer playing
# the middle clip instead, with no blend.
extends SceneTree

const CHARACTERS = 1000
const BONES = 6
const KEYS = 3
const SAMPLE_RATE = 2.0
const STEP = 1.0 / 60.0
const WARMUP_FRAMES = 60
const REPETITIONS = 5
const FRAMES_PER_REPETITION = 200

var use_player = false
var drivers = []
var skeletons = []
var frame = 0
var repetition_usec = 0
var pose_usec = 0
var loop_usec = 0
var per_frame = []
var with_pose = []
var loop_overhead = []


# Bone b of clip k at key f: x moves, y is the bone's height.
func sample_x(k, b, f):
	return float((k + 1) * (f + 1)) * 0.1 + float(b) * 0.01


func make_clip(k):
	var clip = Animation.new()
	clip.length = float(KEYS - 1) / SAMPLE_RATE
	clip.loop = true
	for b in range(BONES):
		var track = clip.add_track(Animation.TYPE_TRANSFORM)
		clip.track_set_path(track, "Skeleton:B%d" % b)
		clip.track_set_interpolation_type(track, Animation.INTERPOLATION_LINEAR)
		for f in range(KEYS):
			clip.transform_track_insert_key(track, f / SAMPLE_RATE, Vector3(sample_x(k, b, f), b, 0), Quat(), Vector3.ONE)
	return clip


# One blend space for every tree, as one controller serves every animator.
func make_space():
	var space = AnimationNodeBlendSpace1D.new()
	space.min_space = 0.0
	space.max_space = 2.0
	for k in range(3):
		var node = AnimationNodeAnimation.new()
		node.animation = "C%d" % k
		space.add_blend_point(node, float(k))
	return space


func make_character(clips, space):
	var character = Spatial.new()
	var skeleton = Skeleton.new()
	skeleton.name = "Skeleton"
	for b in range(BONES):
		skeleton.add_bone("B%d" % b)
		skeleton.set_bone_parent(b, b - 1)
	character.add_child(skeleton)
	var player = AnimationPlayer.new()
	player.name = "Player"
	player.playback_process_mode = AnimationPlayer.ANIMATION_PROCESS_MANUAL
	for k in range(clips.size()):
		player.add_animation("C%d" % k, clips[k])
	character.add_child(player)
	skeletons.append(skeleton)
	if use_player:
		drivers.append(player)
		return character
	var tree = AnimationTree.new()
	tree.process_mode = AnimationTree.ANIMATION_PROCESS_MANUAL
	tree.tree_root = space
	character.add_child(tree)
	tree.anim_player = NodePath("../Player")
	drivers.append(tree)
	return character


func _init():
	use_player = "player" in OS.get_cmdline_args()
	var clips = []
	for k in range(3):
		clips.append(make_clip(k))
	var space = make_space()
	for i in range(CHARACTERS):
		root.add_child(make_character(clips, space))


# The nodes are in the tree from the first idle step on.
func start():
	for i in range(CHARACTERS):
		if use_player:
			drivers[i].play("C1")
		else:
			drivers[i].active = true
			drivers[i].set("parameters/blend_position", float(i % 5) * 0.5)


func median(values):
	var sorted = values.duplicate()
	sorted.sort()
	return sorted[sorted.size() / 2]


func _idle(_delta):
	if per_frame.size() == REPETITIONS:
		return
	if frame == 0:
		start()
	var begin = OS.get_ticks_usec()
	for driver in drivers:
		driver.advance(STEP)
	var advanced = OS.get_ticks_usec()
	for skeleton in skeletons:
		skeleton.get_bone_global_pose(BONES - 1)
	var posed = OS.get_ticks_usec()
	# The script loop's own cost, for comparison.
	for driver in drivers:
		driver.is_inside_tree()
	var looped = OS.get_ticks_usec()
	frame += 1
	if frame <= WARMUP_FRAMES:
		return
	repetition_usec += advanced - begin
	pose_usec += posed - begin
	loop_usec += looped - posed
	if (frame - WARMUP_FRAMES) % FRAMES_PER_REPETITION == 0:
		per_frame.append(repetition_usec / 1000.0 / FRAMES_PER_REPETITION)
		with_pose.append(pose_usec / 1000.0 / FRAMES_PER_REPETITION)
		loop_overhead.append(loop_usec / 1000.0 / FRAMES_PER_REPETITION)
		repetition_usec = 0
		pose_usec = 0
		loop_usec = 0
	if per_frame.size() == REPETITIONS:
		report()
		quit()


# Skeleton 1 blends clips 0 and 1 half and half (speed 0.5); the players
# play clip 1 alone.
func expected_x(b, time):
	var at = fmod(time, float(KEYS - 1) / SAMPLE_RATE) * SAMPLE_RATE
	var f = min(int(at), KEYS - 2)
	var u = at - f
	var weights = [0.0, 1.0, 0.0] if use_player else [0.5, 0.5, 0.0]
	var x = 0.0
	for k in range(3):
		x += weights[k] * lerp(sample_x(k, b, f), sample_x(k, b, f + 1), u)
	return x


func report():
	var what = "AnimationPlayer, one clip" if use_player else "AnimationTree, BlendSpace1D of three clips"
	print("%d skeletons of %d bones, %s, %d frames x %d" % [CHARACTERS, BONES, what, FRAMES_PER_REPETITION, REPETITIONS])
	print("repetitions ms/frame: %s" % str(per_frame))
	print("advance ms/frame (median): %.3f" % median(per_frame))
	print("with global poses ms/frame (median): %.3f" % median(with_pose))
	print("script loop alone ms/frame (median): %.3f" % median(loop_overhead))
	# A figure of players that wrote the wrong pose would measure nothing.
	var pose = skeletons[1].get_bone_pose(BONES - 1).origin
	var expected = Vector3(expected_x(BONES - 1, frame * STEP), BONES - 1, 0)
	print("skeleton 1, bone %d: %s, expected %s" % [BONES - 1, str(pose), str(expected)])
	if pose.distance_to(expected) > 1e-4:
		printerr("the animation wrote the wrong pose")
